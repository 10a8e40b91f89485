// The download task: one file streamed from the model endpoint to disk.
//
// The body goes into a file of this run's own beside the output path (the
// downloader makes it and later puts it in place or removes it), so a failed
// or interrupted download, or another run of the same build, spoils no
// earlier copy.
#include <cerrno>
#include <memory>
#include <optional>

#include "service/download_paths.h"
#include "service/downloader.h"
#include "service/progress_writer.h"
#include "service/remote_request.h"
#include "service/service_errors.h"
#include "util/error.h"
#include "util/http/client.h"
#include "util/http/status_phrase.h"
#include "util/os/file.h"
#include "util/text/terminal_text.h"

namespace velk {
namespace {

// Makes the tracker once the reply turns out to be the file, then writes the
// body into the run's own file through a ProgressWriter chunk by chunk.
class FileSink : public http::BodySink {
 public:
  // The tracker, once made, is handed out through `tracker` at once, so that
  // whatever ends the task early can mark it failed.
  FileSink(progress::ProgressDisplay& display, OutputFile& file, std::string stored_name,
           std::shared_ptr<progress::Tracker>& tracker)
      : display_(display), file_(file), stored_name_(std::move(stored_name)), tracker_(tracker) {}

  Status Begin(const http::ReplyHead& head) override {
    // The file is written only through its descriptor; a name that has gone
    // meanwhile (its directory removed, say) fails as an open of it would.
    if (!file_.HasName()) {
      open_error_ = SystemError("open", file_.path(), ENOENT);
      return Fail(*open_error_);
    }
    auto tracker = std::make_shared<progress::Tracker>(ShownOn(stdout, "Downloading [" + stored_name_ + "]"),
                                                       head.content_length.value_or(0));
    display_.AppendTracker(tracker);
    tracker_ = std::move(tracker);
    return {};
  }

  Status Write(std::string_view chunk) override {
    WriteOutcome written = ProgressWriter{file_, *tracker_}.Write(chunk);
    if (written.error) return Fail(*written.error);
    return {};
  }

  const std::optional<Error>& open_error() const { return open_error_; }
  const std::shared_ptr<progress::Tracker>& tracker() const { return tracker_; }

 private:
  progress::ProgressDisplay& display_;
  OutputFile& file_;
  const std::string stored_name_;
  std::shared_ptr<progress::Tracker>& tracker_;
  std::optional<Error> open_error_;
};

}  // namespace

Status Downloader::RunDownloadTask(const std::string& url, const DownloadPaths& paths, OutputFile& file,
                                   std::shared_ptr<progress::Tracker>& tracker) {
  // Before there is a tracker, the display is ours to stop.
  auto fail_early = [&](std::string message) -> Status {
    file.Close();
    display_.Stop();
    return Fail(std::move(message));
  };

  FileSink sink(display_, file, paths.stored_name, tracker);
  auto reply = http::Send(ToRemoteService({.method = "GET", .url = url}), &sink);
  // The reply is closed once Send returns.
  if (!reply) return fail_early(kNetworkError.text);
  if (reply->head.status != 200) return fail_early("Trellane server is " + StatusPhrase(reply->head.status));
  // The sink has begun with any status-200 head; this only guards against
  // a client that would not tell it.
  if (!sink.tracker() && !sink.open_error()) (void)sink.Begin(reply->head);
  if (sink.open_error()) return fail_early("Failed to open file:  " + sink.open_error()->text);

  // Complete means on disk: the file is synced before anything reports it.
  std::optional<Error> failure = reply->body_error;
  if (!failure) {
    if (auto synced = file.Sync(); !synced) failure = synced.error();
  }
  file.Close();
  if (failure) {
    // The display draws the tracker's final line and stops by itself.
    tracker->MarkFailed();
    return Fail("Download failed. error:  " + failure->text);
  }
  // The downloader marks the tracker done once the file is in place.
  return {};
}

}  // namespace velk
