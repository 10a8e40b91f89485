// The login command: signs in and has the account kept.
#include "cli/root.h"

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
  c.run = [](cli::Command&, const std::vector<std::string>&) { login(); };
  return c;
}();

}  // namespace

void InitLogin() {
  rootCmd.AddCommand(&loginCmd);
  loginCmd.flags.String(&loginEnv.Account, "user", 'u', "", "username for Trellane authentication");
  loginCmd.flags.String(&loginEnv.Password, "password", 'p', "", "password for Trellane authentication");
}

void login() {
  // Filled in by the change that adds the sign-in through the service layer.
}

}  // namespace velk::root
