// The downloader: where a model file goes, the two tasks that fetch and draw
// it, and the rename that moves it into the model directory.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "models/rename_req.h"
#include "service/auth.h"
#include "service/download_paths.h"
#include "service/progress.h"
#include "util/file.h"
#include "util/http.h"
#include "util/json.h"
#include "util/local_url.h"
#include "util/output.h"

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

Result<DownloadOutcome> ps::Download(const std::string& url, const std::string& local_dir) {
  const DownloadPaths paths = PlanDownload(url, local_dir);

  const std::string opening = "Downloading model from " + AuthService->ReadEndpoint().ModelEndpoint +
                              " to directory: " + paths.target_dir + "\n\n";
  Write(stdout, opening.c_str());  // the endpoint comes from a reply: a NUL byte in it ends the line

  if (auto made = MakeDirs(paths.work_dir); !made) return Fail(made.error());
  // With no stored name the temporary path is the directory itself, which
  // cannot be a file; the ".part" sibling must not hide that.
  if (IsDirectory(paths.temp_path)) return Fail(SystemError("open", paths.temp_path, EISDIR));
  if (auto created = CreateEmptyFile(PartPath(paths.temp_path)); !created) return Fail(created.error());

  std::atomic<bool> render_ended{false};
  std::thread render_task([this, &render_ended] {
    pw.Render();
    render_ended.store(true, std::memory_order_release);
  });
  std::promise<DownloadOutcome> handover;
  std::future<DownloadOutcome> outcome_future = handover.get_future();
  std::thread download_task([this, &url, &paths, handover = std::move(handover)]() mutable {
    handover.set_value(downloadFile(url, paths.work_dir, paths.file_name));
  });
  const DownloadOutcome outcome = AwaitTasks(outcome_future, render_ended);
  render_task.join();
  download_task.join();

  if (outcome == DownloadOutcome::kFailed) return outcome;
  if (paths.default_layout) {
    if (auto renamed = notifyRename({paths.temp_path, paths.final_path}); !renamed) return Fail(renamed.error());
    std::error_code ignored;
    std::filesystem::remove_all(paths.temp_path, ignored);
  }
  Write(stdout, "\nDownload complete!\n");
  return outcome;
}

Status ps::notifyRename(TrellaneRenameReq req) {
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
