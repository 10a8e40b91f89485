// The login command: signs in and has the account kept.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/line_reader.h"
#include "cli/password_reader.h"
#include "cli/root.h"
#include "service/auth.h"
#include "util/white_space.h"

namespace velk::root {

LoginEnv loginEnv;

namespace {

cli::Command loginCmd = [] {
  cli::Command c;
  c.use = "login";
  c.short_desc = "Login to Trellane using your account";
  c.long_desc = "Login to Trellane using your account credentials. Supports interactive input or command-line "
               "flags for username and password.";
  c.example = "velk login\nvelk login -u user123 -p word579";
  c.run = [](cli::Command&, const std::vector<std::string>&) {
    login();
    return 0;
  };
  return c;
}();

}  // namespace

void InitLogin() {
  rootCmd.AddCommand(&loginCmd);
  loginCmd.flags.String(&loginEnv.Account, "user", 'u', "", "username for Trellane authentication");
  loginCmd.flags.String(&loginEnv.Password, "password", 'p', "", "password for Trellane authentication");
}

namespace {

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void login() {
  if (loginEnv.Account.empty()) {
    Print("Enter your username: ");
    loginEnv.Account = std::string(TrimSpace(ReadLine(STDIN_FILENO)));
  }
  if (loginEnv.Password.empty()) {
    Print("Enter your password: ");
    // A failed read is not reported: whatever it collected is the password,
    // which is nothing when standard input is no terminal.
    loginEnv.Password = ReadPassword(STDIN_FILENO).bytes;
    Print("\n\n");
  }
  if (auto status = AuthService->Login(loginEnv); !status) {
    Print(status.error().text + "\n");
    std::exit(1);
  }
  Print("Login successfully.\n");
}

}  // namespace velk::root
