// The service layer's downloader with its progress display: one per process.
#pragma once

#include <string>

#include "models/rename_req.h"
#include "service/account_service.h"
#include "service/progress_display.h"
#include "util/error.h"

namespace velk {

struct DownloadPaths;
class SignalCleanup;

// How the download task ended. A failure has been told to the user by the
// task's own message (and the progress line's "fail!") already.
enum class DownloadOutcome { kCompleted, kFailed };

class Downloader {
 public:
  // The opening line names the model endpoint that `account` reports.
  explicit Downloader(const AccountService& account);

  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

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

 private:
  // Puts the complete file in place and, in the default layout, has the local
  // service move it on.
  Status PutInPlace(const DownloadPaths& paths, const std::string& part, SignalCleanup& cleanup);
  // Asks the local service to move req.src to req.dst.
  Status RequestRename(TrellaneRenameReq req);
  // The download task: fetches `url` into `part_path`, the file of this run's
  // own that the downloader made, with a tracker named by the planned stored
  // name; feeds the display and reports its own failures.
  DownloadOutcome RunDownloadTask(const std::string& url, const DownloadPaths& paths, const std::string& part_path);

  const AccountService& account_;
  // Drawn by the render task, fed by the download task.
  progress::ProgressDisplay display_;
};

}  // namespace velk
