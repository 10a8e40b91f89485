// The downloader: where a model file goes, the two tasks that fetch and draw
// it, and the rename that moves it into the model directory.
#include "service/downloader.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "models/rename_req.h"
#include "service/download_paths.h"
#include "util/file.h"
#include "util/http.h"
#include "util/json.h"
#include "util/local_url.h"
#include "util/output.h"
#include "util/signal_cleanup.h"

namespace velk {
namespace {

// The main thread's wait: one second first, then a look every 100 ms until
// the download task has handed over its outcome and the render loop has
// returned. The display stops by itself or is stopped by the task, so both
// come; the first second keeps even an instant download on screen.
DownloadOutcome AwaitTasks(std::future<DownloadOutcome>& outcome, const std::atomic<bool>& render_ended) {
  using namespace std::chrono_literals;
  std::this_thread::sleep_for(1s);
  while (outcome.wait_for(0s) != std::future_status::ready || !render_ended.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(100ms);
  }
  return outcome.get();
}

}  // namespace

Downloader::Downloader(const AccountService& account)
    : account_(account),
      display_(progress::DisplaySettings{
          .auto_stop = true,
          .bar_length = 25,
          .redraw_every = std::chrono::milliseconds(250),
          .width = {},
      }) {}

Result<DownloadOutcome> Downloader::Download(const std::string& url, const std::string& local_dir) {
  const DownloadPaths paths = PlanDownload(url, local_dir);

  const std::string opening = "Downloading model from " + account_.ReadEndpoint().model_endpoint +
                              " to directory: " + paths.target_dir + "\n\n";
  Write(stdout, opening.c_str());  // the endpoint comes from a reply: a NUL byte in it ends the line

  if (auto made = MakeDirs(paths.work_dir); !made) return Fail(made.error());
  // With no stored name the temporary path is the directory itself, which
  // cannot be a file; the file of this run's own beside it must not hide that.
  if (IsDirectory(paths.temp_path)) return Fail(SystemError("open", paths.temp_path, EISDIR));

  // From here until the file is in place, an ending signal takes it away.
  SignalCleanup cleanup;
  Result<std::string> part;
  {
    EndingSignalsHeld held;
    part = CreateUniqueFile(paths.part_prefix, kPartSuffix);
    if (part) cleanup.Remove(*part);
  }
  if (!part) return Fail(part.error());

  std::atomic<bool> render_ended{false};
  std::thread render_task([this, &render_ended] {
    display_.Render();
    render_ended.store(true, std::memory_order_release);
  });
  std::promise<DownloadOutcome> handover;
  std::future<DownloadOutcome> outcome_future = handover.get_future();
  std::thread download_task([this, &url, &paths, &part, handover = std::move(handover)]() mutable {
    handover.set_value(RunDownloadTask(url, paths, *part));
  });
  const DownloadOutcome outcome = AwaitTasks(outcome_future, render_ended);
  render_task.join();
  download_task.join();

  if (outcome == DownloadOutcome::kFailed) {
    ::unlink(part->c_str());
    return outcome;
  }
  if (auto placed = PutInPlace(paths, *part, cleanup); !placed) return Fail(placed.error());
  Write(stdout, "\nDownload complete!\n");
  return outcome;
}

// Puts the complete file of this run's own at the temporary path, and in the
// default layout has the local service move it on. Only the main thread is
// left, so holding the ending signals on it makes each step and the change of
// what a signal removes one.
Status Downloader::PutInPlace(const DownloadPaths& paths, const std::string& part, SignalCleanup& cleanup) {
  auto put = [&]() -> Status {
    EndingSignalsHeld held;
    if (std::rename(part.c_str(), paths.temp_path.c_str()) != 0) {
      Error failed = SystemError("rename", part, errno);
      ::unlink(part.c_str());
      cleanup.Keep();
      return Fail(failed);
    }
    if (paths.default_layout) {
      cleanup.Remove(paths.temp_path);
    } else {
      cleanup.Keep();
    }
    return {};
  };
  if (!paths.default_layout) return put();

  // The local service takes the file from the cache path, which every run of
  // the same build shares. Holding the cache directory's lock from the file's
  // arrival there until the service has moved it and the rest is removed keeps
  // another run from putting its own copy there, or removing ours, meanwhile;
  // that run waits here and then hands over its own copy.
  DirectoryLock lock(paths.work_dir);
  if (auto placed = put(); !placed) return placed;
  if (auto renamed = RequestRename({paths.temp_path, paths.final_path}); !renamed) {
    // No later run picks up a cached copy, so a refused move leaves none.
    ::unlink(paths.temp_path.c_str());
    cleanup.Keep();
    return Fail(renamed.error());
  }
  std::error_code ignored;
  std::filesystem::remove_all(paths.temp_path, ignored);
  cleanup.Keep();
  return {};
}

Status Downloader::RequestRename(TrellaneRenameReq req) {
  auto reply = http::Send({
      .method = "POST",
      .url = LocalUrl("/api/v1/trellane/rename"),
      .headers = {{"Content-Type", "application/json"}},
      .body = json::Encode(req),
      .body_policy = http::BodyPolicy::kNever,
  });
  if (!reply) return Fail(ErrNetwork);
  if (reply->head.status != 200) return Fail("The download failed, please try again later");
  return {};
}

}  // namespace velk
