// The command tree of velk: the root command, the process-wide flag values
// of its commands, the commands' start-up steps and handlers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.h"
#include "models/download_options.h"
#include "models/login_env.h"

namespace velk::root {

extern cli::Command rootCmd;

// Flag values, filled by the parser before a handler runs. The get flags and
// the list command's name filter share downloadOptions.Model.
extern DownloadOptions downloadOptions;
extern LoginEnv loginEnv;

struct NodeFlags {
  std::string Host;
  std::string Key;
  std::int64_t Type = 1;
  bool Delete = false;
  bool Reconnect = false;
  bool Enable = false;
  bool Disable = false;
  bool List = false;
};
extern NodeFlags nodeFlags;

// Start-up steps, run in this order before Execute: each attaches its
// command to rootCmd and registers the command's flags.
void InitDownload();  // get
void InitLogin();     // login
void InitNode();      // node
void InitModels();    // list

// Runs rootCmd on the words after the program's name. A malformed command
// line has been reported on standard error; its text is then printed on
// standard output and the process ends with status 1. Otherwise returns.
void Execute(const std::vector<std::string>& args);

// The handlers.
void download();
void login();
void modelList(const std::vector<std::string>& args);
void operation();

}  // namespace velk::root
