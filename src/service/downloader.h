// The service layer's downloader with its progress display: one per process.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "models/rename_request.h"
#include "service/account_service.h"
#include "service/progress_display.h"
#include "util/error.h"
#include "util/os/file.h"

namespace velk {

struct DownloadPaths;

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
  // The error (its text meant for the user) says that there is no home for
  // the cache, that the working directory or the file could not be prepared,
  // that a task could not start, that the download task failed (the progress
  // line then ends in "fail!" when it was drawn), that the complete file could
  // not be put in place, or that the rename request failed. Runs once per
  // process: the display renders once.
  Status Download(const std::string& url, const std::string& local_dir);

 private:
  // Starts the render and the download task, puts the complete file in place
  // (PutInPlace) and marks its tracker done, or failed on any failure, then
  // waits for the render task. The error says that a task could not start,
  // why the download task failed, or why the file could not be put in place.
  Status RunTasks(const std::string& url, const DownloadPaths& paths, OutputFile& file,
                  std::optional<DirectoryLock>& lock);
  // Puts the complete file at the temporary path and makes that durable. In
  // the default layout the cache directory's lock is taken first, to be held
  // until the local service has moved the file on.
  Status PutInPlace(const DownloadPaths& paths, OutputFile& file, std::optional<DirectoryLock>& lock);
  // Asks the local service to move req.src to req.dst.
  Status RequestRename(RenameRequest req);
  // The download task: fetches `url` into `file`, the file of this run's own
  // that the downloader made, with a tracker named by the planned stored
  // name, which it hands out through `tracker`; syncs and closes the file and
  // feeds the display. It marks the tracker failed on a failure and leaves it
  // running otherwise. Its error is the message that tells the user why the
  // download failed.
  Status RunDownloadTask(const std::string& url, const DownloadPaths& paths, OutputFile& file,
                         std::shared_ptr<progress::Tracker>& tracker);

  const AccountService& account_;
  // Drawn by the render task, fed by the download task.
  progress::ProgressDisplay display_;
};

}  // namespace velk
