/*
 * Assembles the velk tree and turns Run's outcome into an exit status: a handler's status passes
 * through, a parse error gives 1. AddOwned order is the order SuggestionsFor reports close names
 * in.
 */
#include "cli/root.h"

#include "cli/execute.h"

namespace velk::cli {

std::unique_ptr<Command> NewRootCommand() {
  auto root = std::make_unique<Command>();
  root->use = "velk";
  root->short_desc = "Manage Norvex models through command line.";
  root->version = VELK_VERSION;  // the project's version in CMake
  root->AddOwned(NewGetCommand());
  root->AddOwned(NewLoginCommand());
  root->AddOwned(NewNodeCommand());
  root->AddOwned(NewListCommand());
  return root;
}

int Execute(Command& root, const std::vector<std::string>& args, const Streams& io) {
  auto status = Run(root, args, io);
  if (!status) {
    Write(io.out, status.error().text + "\n");
    return 1;
  }
  return *status;
}

}  // namespace velk::cli
