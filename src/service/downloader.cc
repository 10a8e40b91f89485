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
#include <system_error>
#include <thread>

#include "models/rename_request.h"
#include "service/download_paths.h"
#include "util/file.h"
#include "util/http.h"
#include "util/json.h"
#include "util/output.h"
#include "util/service_url.h"
#include "util/signal_cleanup.h"
#include "util/terminal_text.h"

namespace velk {
namespace {

// The main thread's wait: one second first, then a look every 100 ms until
// the download task has handed over its outcome and the render loop has
// returned. The display stops by itself or is stopped by the task, so both
// come; the first second keeps even an instant download on screen.
Status AwaitTasks(std::future<Status>& outcome, const std::atomic<bool>& render_ended) {
  using namespace std::chrono_literals;
  std::this_thread::sleep_for(1s);
  while (outcome.wait_for(0s) != std::future_status::ready || !render_ended.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(100ms);
  }
  return outcome.get();
}

}  // namespace

Downloader::Downloader(const AccountService& account)
    : account_(account), display_(progress::DisplaySettings{.auto_stop = true}) {}

Status Downloader::Download(const std::string& url, const std::string& local_dir) {
  const Result<DownloadPaths> planned = PlanDownload(url, local_dir);
  // Only the default layout can fail to plan, for want of a home.
  const std::string target_dir = planned ? planned->target_dir : std::string(kModelDir);

  const std::string opening =
      "Downloading model from " + account_.ReadEndpoints().model_endpoint + " to directory: " + target_dir;
  // The endpoint comes from a reply: a NUL byte in it ends the line.
  Write(stdout, LineUpToNul(stdout, opening, "\n\n"));

  if (!planned) return Fail(planned.error());
  const DownloadPaths& paths = *planned;
  if (auto made = MakeDirs(paths.work_dir); !made) return Fail(made.error());
  // With no stored name the temporary path is the directory itself, which
  // cannot be a file; the file of this run's own beside it must not hide that.
  if (IsDirectory(paths.temp_path)) return Fail(SystemError("open", paths.temp_path, EISDIR));

  // From here until the file is in place, an ending signal takes it away.
  SignalCleanup cleanup;
  Result<std::unique_ptr<OutputFile>> part;
  {
    EndingSignalsHeld held;
    part = CreateUniqueFile(PartPrefix(paths.work_dir, paths.stored_name, NameMax(paths.work_dir)), kPartSuffix);
    if (part) cleanup.Remove((*part)->path());
  }
  if (!part) return Fail(part.error());
  OutputFile& file = **part;

  if (auto fetched = RunTasks(url, paths, file); !fetched) {
    file.Close();
    ::unlink(file.path().c_str());
    return fetched;
  }
  if (auto placed = PutInPlace(paths, file, cleanup); !placed) return placed;
  Write(stdout, "\nDownload complete!\n");
  return {};
}

// A task that cannot start, or one that throws, fails the download like any
// other failure: whatever started is stopped and joined first. The reason is
// told only once both tasks have ended, below the progress line's last
// drawing.
Status Downloader::RunTasks(const std::string& url, const DownloadPaths& paths, OutputFile& file) {
  auto cannot_start = [](const std::system_error& e) {
    return Fail(std::string("Cannot start the download: ") + e.what());
  };

  std::atomic<bool> render_ended{false};
  std::thread render_task;
  try {
    render_task = std::thread([this, &render_ended] {
      display_.Render();
      render_ended.store(true, std::memory_order_release);
    });
  } catch (const std::system_error& e) {
    return cannot_start(e);
  }

  std::promise<Status> handover;
  std::future<Status> outcome_future = handover.get_future();
  std::thread download_task;
  try {
    download_task = std::thread([this, &url, &paths, &file, handover = std::move(handover)]() mutable {
      Status outcome;
      try {
        outcome = RunDownloadTask(url, paths, file);
      } catch (const std::exception& e) {
        display_.Stop();
        outcome = Fail(std::string("Download failed. error:  ") + e.what());
      }
      handover.set_value(std::move(outcome));
    });
  } catch (const std::system_error& e) {
    display_.Stop();
    render_task.join();
    return cannot_start(e);
  }
  Status outcome = AwaitTasks(outcome_future, render_ended);
  render_task.join();
  download_task.join();
  return outcome;
}

// Puts the complete file of this run's own at the temporary path, makes the
// rename durable, and in the default layout has the local service move it on.
// Only the main thread is left, so holding the ending signals on it makes each
// step and the change of what a signal removes one.
Status Downloader::PutInPlace(const DownloadPaths& paths, const OutputFile& part, SignalCleanup& cleanup) {
  auto put = [&]() -> Status {
    EndingSignalsHeld held;
    auto drop = [&](Error failed) -> Status {
      ::unlink(part.path().c_str());
      cleanup.Keep();
      return Fail(failed);
    };
    // Whatever another user put at the name meanwhile is not ours to place.
    if (!part.IsAt(part.path())) return drop(Error{"rename " + part.path() + ": replaced by another file"});
    if (std::rename(part.path().c_str(), paths.temp_path.c_str()) != 0) {
      return drop(SystemError("rename", part.path(), errno));
    }
    if (paths.default_layout) {
      cleanup.Remove(paths.temp_path);
    } else {
      cleanup.Keep();
    }
    return {};
  };
  // The file itself was synced by the download task; the directory's new
  // entry is synced here, before anybody is told the file is there.
  auto put_durably = [&]() -> Status {
    if (auto placed = put(); !placed) return placed;
    return SyncDirectory(paths.work_dir);
  };
  if (!paths.default_layout) return put_durably();

  // The local service takes the file from the cache path, which every run of
  // the same build shares. Holding the cache directory's lock from the file's
  // arrival there until the service has moved it and the rest is removed keeps
  // another run from putting its own copy there, or removing ours, meanwhile;
  // that run waits here and then hands over its own copy.
  DirectoryLock lock(paths.work_dir);
  auto handed = [&]() -> Status {
    if (auto placed = put_durably(); !placed) return placed;
    return RequestRename({paths.temp_path, paths.final_path});
  }();
  if (!handed) {
    // No later run picks up a cached copy, so a failure leaves none.
    ::unlink(paths.temp_path.c_str());
    cleanup.Keep();
    return handed;
  }
  std::error_code ignored;
  std::filesystem::remove_all(paths.temp_path, ignored);
  cleanup.Keep();
  return {};
}

Status Downloader::RequestRename(RenameRequest req) {
  auto reply = http::Send({
      .method = "POST",
      .url = LocalUrl("/api/v1/trellane/rename"),
      .headers = {{"Content-Type", "application/json"}},
      .body = json::Encode(req),
      .body_policy = http::BodyPolicy::kNever,
  });
  if (!reply) return Fail(kNetworkError);
  if (reply->head.status != 200) return Fail("The download failed, please try again later");
  return {};
}

}  // namespace velk
