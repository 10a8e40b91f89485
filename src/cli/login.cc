// The login command: signs in and has the account kept.
#include <unistd.h>

#include <cstdio>

#include "cli/line_reader.h"
#include "cli/output.h"
#include "cli/password_reader.h"
#include "cli/root.h"
#include "service/services.h"
#include "util/text/terminal_text.h"
#include "util/text/white_space.h"

namespace velk::cli {

std::unique_ptr<Command> NewLoginCommand() {
  auto c = std::make_unique<Command>();
  c->use = "login";
  c->short_desc = "Login to Trellane using your account";
  c->long_desc = "Login to Trellane using your account credentials. Supports interactive input or command-line "
                 "flags for username and password.";
  c->example = "velk login\nvelk login -u user123 -p word579";
  auto& options = c->MakeOptions<AccountRecord>();
  c->flags.String(&options.account, "user", 'u', "", "username for Trellane authentication");
  c->flags.String(&options.password, "password", 'p', "", "password for Trellane authentication");
  c->run = [&options](Command&, const std::vector<std::string>&) { return RunLogin(options, CurrentStreams()); };
  return c;
}

int RunLogin(const AccountRecord& options, const Streams& io) {
  AccountRecord account = options;
  if (account.account.empty()) {
    Write(io.out, "Enter your username: ");
    account.account = std::string(TrimSpace(ReadLine(STDIN_FILENO)));
  }
  if (account.password.empty()) {
    Write(io.out, "Enter your password: ");
    // A failed read is not reported: whatever it collected is the password,
    // which is nothing when standard input is no terminal.
    account.password = ReadPassword(STDIN_FILENO).bytes;
    Write(io.out, "\n\n");
  }
  if (auto status = account_service.Login(account); !status) {
    Write(io.out, ShownOn(io.out, status.error().text) + "\n");
    return 1;
  }
  Write(io.out, "Login successfully.\n");
  return 0;
}

}  // namespace velk::cli
