// The downloader: where a model file goes, the two tasks that fetch and draw
// it, and the rename that moves it into the model directory.
#include "service/downloader.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "models/rename_request.h"
#include "service/download_paths.h"
#include "service/service_errors.h"
#include "service/service_url.h"
#include "util/http/client.h"
#include "util/json/json.h"
#include "util/os/file.h"
#include "util/os/output.h"
#include "util/os/signal_cleanup.h"
#include "util/text/terminal_text.h"

namespace velk {
namespace {

using namespace std::chrono_literals;

// Whatever of the two tasks started is ended and joined on every way out of
// RunTasks, an exception's included: the download task runs to its end, the
// tracker (or, without one, the display) is failed unless it was marked, and
// the render task then returns.
struct Tasks {
  progress::ProgressDisplay& display;
  std::shared_ptr<progress::Tracker> tracker;
  std::thread render;
  std::thread download;

  ~Tasks() {
    if (download.joinable()) download.join();
    if (!render.joinable()) return;
    if (tracker) tracker->MarkFailed();
    display.Stop();
    render.join();
  }
};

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

  // From here until the file is in place, the file removes itself on every
  // way out, an ending signal's included. Declared in this order, the file
  // goes before what a signal removes, and the lock after both.
  std::optional<DirectoryLock> lock;
  SignalCleanup cleanup;
  std::unique_ptr<OutputFile> file;
  {
    EndingSignalsHeld held;
    auto part = CreateUniqueFile(PartPrefix(paths.work_dir, paths.stored_name, NameMax(paths.work_dir)), kPartSuffix);
    if (!part) return Fail(part.error());
    file = std::move(*part);
    file->RemovedOnSignalBy(cleanup);
  }

  if (auto fetched = RunTasks(url, paths, *file, lock); !fetched) return fetched;
  if (paths.default_layout) {
    if (auto handed = RequestRename({paths.temp_path, paths.final_path}); !handed) {
      // Refused or not sent: the complete file stays in the cache.
      file->Keep();
      return handed;
    }
    // The local service has taken the file.
    file->Keep();
    std::error_code ignored;
    std::filesystem::remove_all(paths.temp_path, ignored);
  }
  Write(stdout, "\nDownload complete!\n");
  return {};
}

// A task that cannot start, or one that throws, fails the download like any
// other failure: whatever started is stopped and joined first. The reason is
// told only once both tasks have ended, below the progress line's last
// drawing. The tracker is marked done only once the file is in place, so a
// failure after the body's last byte still ends the line in "fail!".
Status Downloader::RunTasks(const std::string& url, const DownloadPaths& paths, OutputFile& file,
                            std::optional<DirectoryLock>& lock) {
  auto cannot_start = [](const std::system_error& e) {
    return Fail(std::string("Cannot start the download: ") + e.what());
  };
  const auto started = std::chrono::steady_clock::now();
  // What the tasks write outlives them.
  std::atomic<bool> render_ended{false};
  Status outcome;
  // Told should even the text of a failure find no memory.
  Error out_of_memory{"Download failed. error:  std::bad_alloc"};
  Tasks tasks{.display = display_};
  try {
    // The render task never takes an ending signal: the steps that change
    // what a signal removes hold them on the thread that takes them.
    EndingSignalsHeld held;
    tasks.render = std::thread([this, &render_ended] {
      display_.Render();
      render_ended.store(true, std::memory_order_release);
    });
  } catch (const std::system_error& e) {
    return cannot_start(e);
  }

  try {
    tasks.download = std::thread([this, &url, &paths, &file, &tasks, &outcome, &out_of_memory] {
      try {
        outcome = RunDownloadTask(url, paths, file, tasks.tracker);
      } catch (const std::exception& e) {
        if (tasks.tracker) tasks.tracker->MarkFailed();
        display_.Stop();
        try {
          outcome = Fail(std::string("Download failed. error:  ") + e.what());
        } catch (const std::bad_alloc&) {
          outcome = std::unexpected(std::move(out_of_memory));
        }
      }
    });
  } catch (const std::system_error& e) {
    return cannot_start(e);
  }
  tasks.download.join();

  if (outcome) outcome = PutInPlace(paths, file, lock);
  if (!outcome) {
    // The last redraw that a stop makes draws the failed tracker's line.
    if (tasks.tracker) tasks.tracker->MarkFailed();
    display_.Stop();
  } else if (tasks.tracker) {
    tasks.tracker->MarkDone();
  } else {
    display_.Stop();
  }

  // The main thread's wait: one second at least, so that even an instant
  // download stays on screen, then a look every 100 ms until the render loop
  // has returned, which it does by itself once the tracker is marked.
  std::this_thread::sleep_until(started + 1s);
  while (!render_ended.load(std::memory_order_acquire)) std::this_thread::sleep_for(100ms);
  tasks.render.join();
  return outcome;
}

Status Downloader::PutInPlace(const DownloadPaths& paths, OutputFile& file, std::optional<DirectoryLock>& lock) {
  // The local service takes the file from the cache path, which every run of
  // the same build shares. Holding the cache directory's lock from the file's
  // arrival there until the service has moved it keeps another run from
  // putting its own copy there, or removing ours, meanwhile; that run waits
  // here and then hands over its own copy.
  if (paths.default_layout) lock.emplace(paths.work_dir);
  // Only this thread takes an ending signal now (the render task never does,
  // the download task has ended), so the rename and what a signal removes
  // change as one.
  if (auto moved = file.MoveTo(paths.temp_path); !moved) return moved;
  // Only the cached copy is still ours to remove should the run fail.
  if (!paths.default_layout) file.Keep();
  // The file itself was synced by the download task; the directory's new
  // entry is synced here, before anybody is told the file is there.
  return SyncDirectory(paths.work_dir);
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
