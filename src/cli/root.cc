#include "cli/root.h"

#include "cli/execute.h"

namespace velk::root {

std::unique_ptr<cli::Command> NewRootCommand() {
  auto root = std::make_unique<cli::Command>();
  root->use = "velk";
  root->short_desc = "Manage Norvex models through command line.";
  root->version = VELK_VERSION;  // the project's version in CMake
  root->AddOwned(NewGetCommand());
  root->AddOwned(NewLoginCommand());
  root->AddOwned(NewNodeCommand());
  root->AddOwned(NewListCommand());
  return root;
}

int Execute(cli::Command& root, const std::vector<std::string>& args, const cli::Streams& io) {
  auto status = cli::Run(root, args, io);
  if (!status) {
    cli::Write(io.out, status.error().text + "\n");
    return 1;
  }
  return *status;
}

}  // namespace velk::root
