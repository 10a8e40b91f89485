// The command tree of velk: the root command and its four commands, each
// command with the options record that its flags fill, and the handlers that
// run a command on that record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/output.h"
#include "models/account_record.h"
#include "models/download_options.h"

namespace velk::cli {

struct NodeOptions {
  std::string host;
  std::string key;
  std::int64_t type = 1;
  bool delete_node = false;
  bool reconnect = false;
  bool enable = false;
  bool disable = false;
  bool list = false;
};

struct ListOptions {
  std::string model_name;  // empty: the whole catalogue
};

// The root `velk` with get, login, node and list attached in that order.
std::unique_ptr<Command> NewRootCommand();

// Each command owns the record its flags are bound to; the parser fills it
// when that command is selected, and the command's handler is given it.
std::unique_ptr<Command> NewGetCommand();    // DownloadOptions
std::unique_ptr<Command> NewLoginCommand();  // AccountRecord: user and password
std::unique_ptr<Command> NewNodeCommand();   // NodeOptions
std::unique_ptr<Command> NewListCommand();   // ListOptions, from the first positional argument

// Runs the tree on the words after the program's name and gives the exit
// status of the process: the handler's, or 1 for a malformed command line,
// which has been reported on io.err and whose text then follows on io.out.
int Execute(Command& root, const std::vector<std::string>& args, const Streams& io = {});

// The handlers, called with the streams the tree is run on. Each writes its
// outcome on io.out and gives the exit status: 1 after a failure that it has
// written there, else 0.
int RunGet(const DownloadOptions& options, const Streams& io);
int RunLogin(const AccountRecord& options, const Streams& io);
int RunNode(const NodeOptions& options, const Streams& io);
int RunList(const ListOptions& options, const Streams& io);

}  // namespace velk::cli
