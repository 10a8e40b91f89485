// The get command: downloads one model build.
#include <cstdlib>

#include "cli/output.h"
#include "cli/root.h"
#include "service/trellane.h"

namespace velk::root {
namespace {

// getCmd is built by an immediately invoked lambda during static initialization, but it has no
// flags until InitDownload runs, so InitDownload must come before any get command line is parsed.
cli::Command getCmd = [] {
  cli::Command c;
  c.use = "get -m <model> -p <precision> -c <chipset> -b <backend> [-d <local-dir>]";
  c.short_desc = "Download models from the Trellane";
  c.long_desc = "Download models from Trellane. Available models can be listed using the 'velk list' command.";
  c.example = "velk get -m yolov6l -p fp16 -c qcs8550 -b qnn2.23\n"
              "velk get -m YOLOv6l -p FP16 -c \"Qualcomm QCS8550\" -b QNN2.23";
  // The positional words are ignored, and the status is 0 unless download() has already ended the
  // process.
  c.run = [](cli::Command&, const std::vector<std::string>&) {
    download();
    return 0;
  };
  return c;
}();

}  // namespace

void InitDownload() {
  getCmd.hide_flags_in_use = true;
  rootCmd.AddCommand(&getCmd);
  auto& f = getCmd.flags;
  // Every flag writes into the shared downloadOptions that download() passes to the service, and
  // each defaults to empty text, so a flag that is not given arrives as an empty string.
  f.String(&downloadOptions.Model, "model", 'm', "",
           "(required) the model name. Use 'velk list' to check available models (case-insensitive), supporting "
           "shorthand (e.g., qcs8550) or full names (e.g., Qualcomm QCS8550)");
  f.String(&downloadOptions.Precision, "precision", 'p', "",
           "(required) model precision. Use 'velk list' to check available precision (case-insensitive)");
  f.String(&downloadOptions.Chipset, "chipset", 'c', "",
           "(required) the target chipset. Use 'velk list' to check available chipset (case-insensitive)");
  f.String(&downloadOptions.Backend, "backend", 'b', "",
           "(required) the backend type. Use 'velk list' to check available backend (case-insensitive)");
  f.String(&downloadOptions.LocalDir, "local-dir", 'd', "",
           "(optional) custom directory to save downloaded files. Default: /var/opt/trellane_models");
}

void download() {
  auto outcome = TrellaneService->Download(downloadOptions);
  // When no outcome comes back, the error text goes to standard output, not standard error, and
  // the process exits with status 1 at once.
  if (!outcome) {
    cli::Write(stdout, outcome.error().text + "\n");
    std::exit(1);
  }
  // The task has told what went wrong; the status tells a script.
  if (*outcome == DownloadOutcome::kFailed) std::exit(1);
}

}  // namespace velk::root
