// The service layer's downloader with its progress display: one per process.
#pragma once

#include <memory>
#include <string>

#include "models/rename_req.h"
#include "service/progress_display.h"
#include "util/error.h"

namespace velk {

// How the download task ended. A failure has been told to the user by the
// task's own message (and the progress line's "fail!") already.
enum class DownloadOutcome { kCompleted, kFailed };

struct ps {
  // Drawn by the render task, fed by the download task.
  progress::ProgressDisplay pw;

  // Downloads the file at `url`. With an empty `local_dir` it goes to the
  // cache directory and is then moved into the model directory by the local
  // service; otherwise it goes straight into `local_dir`. Prints the opening
  // line, the progress line and, after a completed download, the closing line.
  //
  // The error (its text meant for the user) says that the working directory
  // or the file could not be prepared, that the complete file could not be
  // put in place, or that the rename request failed.
  // Otherwise the value says how the download task ended. Runs once per
  // process: the display renders once.
  Result<DownloadOutcome> Download(const std::string& url, const std::string& local_dir);

  // Private to the service layer.
  // Asks the local service to move req.src to req.dst.
  Status notifyRename(TrellaneRenameReq req);
  // The download task: fetches `url` into `part_path`, the file of this run's
  // own that the downloader made, with a tracker named by the stored name of
  // `file_name`; feeds the display and reports its own failures.
  DownloadOutcome downloadFile(const std::string& url, const std::string& file_name, const std::string& part_path);
};

// Makes the display with the settings it keeps for its whole life.
std::unique_ptr<ps> newPs();

// The one `ps` of the process, made at start-up and never replaced or freed
// (the render task may still be drawing while the process exits).
extern ps& progressDisplay;

}  // namespace velk
