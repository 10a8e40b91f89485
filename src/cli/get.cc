// The get command: downloads one model build.
#include "cli/output.h"
#include "cli/root.h"
#include "service/services.h"
#include "util/text/terminal_text.h"

namespace velk::cli {

// The run handler captures the options by reference, so the values the flags parsed into them for
// this command are what RunGet receives.
std::unique_ptr<Command> NewGetCommand() {
  auto c = std::make_unique<Command>();
  c->use = "get -m <model> -p <precision> -c <chipset> -b <backend> [-d <local-dir>]";
  c->short_desc = "Download models from the Trellane";
  c->long_desc = "Download models from Trellane. Available models can be listed using the 'velk list' command.";
  c->example = "velk get -m yolov6l -p fp16 -c qcs8550 -b qnn2.23\n"
               "velk get -m YOLOv6l -p FP16 -c \"Qualcomm QCS8550\" -b QNN2.23";
  c->hide_flags_in_use = true;
  auto& options = c->MakeOptions<DownloadOptions>();
  auto& f = c->flags;
  f.String(&options.model, "model", 'm', "",
           "(required) the model name. Use 'velk list' to check available models (case-insensitive), supporting "
           "shorthand (e.g., qcs8550) or full names (e.g., Qualcomm QCS8550)");
  f.String(&options.precision, "precision", 'p', "",
           "(required) model precision. Use 'velk list' to check available precision (case-insensitive)");
  f.String(&options.chipset, "chipset", 'c', "",
           "(required) the target chipset. Use 'velk list' to check available chipset (case-insensitive)");
  f.String(&options.backend, "backend", 'b', "",
           "(required) the backend type. Use 'velk list' to check available backend (case-insensitive)");
  f.String(&options.local_dir, "local-dir", 'd', "",
           "(optional) custom directory to save downloaded files. Default: /var/opt/trellane_models");
  // Positional words are ignored, and the streams are whichever ones the current Run installed.
  c->run = [&options](Command&, const std::vector<std::string>&) { return RunGet(options, CurrentStreams()); };
  return c;
}

// What the download shows on its way (its opening line, the progress line,
// the closing line) the service layer prints; a failure comes back here.
int RunGet(const DownloadOptions& options, const Streams& io) {
  // Progress and success lines are printed by the service, so this function handles only the
  // failure path.
  if (auto done = catalogue_service.Download(options); !done) {
    // The error text goes to io.out, not io.err, after being passed through ShownOn for that
    // stream.
    Write(io.out, ShownOn(io.out, done.error().text) + "\n");
    // Status 1 becomes the handler's status, which Run returns unchanged.
    return 1;
  }
  return 0;
}

}  // namespace velk::cli
