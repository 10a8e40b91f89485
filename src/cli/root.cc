#include "cli/root.h"

#include <cstdlib>

#include "cli/execute.h"
#include "cli/output.h"

namespace velk::root {

cli::Command rootCmd = [] {
  cli::Command c;
  c.use = "velk";
  c.short_desc = "Manage Norvex models through command line.";
  c.version = "1.2.55";
  return c;
}();

DownloadOptions downloadOptions;

void Execute(const std::vector<std::string>& args) {
  auto status = cli::Run(rootCmd, args);
  if (!status) {
    cli::Write(stdout, status.error().text + "\n");
    std::exit(1);
  }
}

}  // namespace velk::root
