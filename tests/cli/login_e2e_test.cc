// The login command of the built binary: prompts, messages, exit statuses,
// what reaches the peers, and the password entry in a real terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <fstream>

#include "models/account_record.h"
#include "service/account_key.h"
#include "support/download_answers.h"
#include "support/emulator.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/pty.h"
#include "support/raw_peer.h"
#include "support/run.h"
#include "support/scoped_env.h"
#include "util/crypto/cipher.h"
#include "util/json/json.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;
using test::RunVelk;

using test::kAccountPath;
using test::kEndpointPath;
using test::kLoginPath;
constexpr const char* kOtherKey = "Zx8Yw7Vu6Ts5Rq4P";
const std::string kModelBase = test::LoopbackUrl(test::kModelPort);

// The log-in body the remote must see for these credentials.
std::string LoginBody(const std::string& account, const std::string& password, const std::string& server = kModelBase) {
  return json::Encode(AccountRecord{account, *Md5Hex(password), server});
}

// The account as the local service received it, deciphered.
AccountRecord Stored(const Peer& local, const std::string& key = test::BuiltInAccountKey()) {
  auto posts = local.Requests("POST", kAccountPath);
  EXPECT_EQ(posts.size(), 1u);
  if (posts.empty()) return {};
  EXPECT_EQ(posts[0].Header("Content-Type"), "application/json");
  auto stored = json::Decode<AccountRecord>(posts[0].body);
  EXPECT_TRUE(stored) << posts[0].body;
  auto account = AesDecryptCBC(stored->account, key);
  auto password = AesDecryptCBC(stored->password, key);
  EXPECT_TRUE(account && password) << posts[0].body;
  return {account.value_or("?"), password.value_or("?"), stored->server_address};
}

// A local service that keeps accounts and a remote that grants every log-in.
struct Peers {
  Peer local{test::kLocalPort};
  Peer remote{test::kAuthPort};
  Peers() {
    local.On("POST", kAccountPath, Reply::Json(""));
    remote.On("POST", kLoginPath, Reply::Envelope(200, R"({"access_token":"t"})"));
  }
};

TEST(LoginCommand, FlagsOnlyNoPrompt) {
  Peers peers;
  auto got = RunVelk({"login", "-u", "user123", "-p", "word579"});
  EXPECT_EQ(got.out, "Login successfully.\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
  auto login = peers.remote.Requests();
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].body, R"({"account":"user123","password":"9395ac2a1dc9f4a2e4d810a2fba5b883","server_address":")" +
                               kModelBase + R"("})");
  AccountRecord stored = Stored(peers.local);
  EXPECT_EQ(stored.account, "user123");
  EXPECT_EQ(stored.password, "word579");
  EXPECT_EQ(stored.server_address, "");
}

TEST(LoginCommand, TheServerAddressIsTheModelEndpointInUse) {
  Peers peers;
  peers.local.On("GET", kEndpointPath,
                 Reply::Envelope(200, R"({"auth_endpoint":")" + test::LoopbackUrl(test::kAuthPort) +
                                          R"(","model_endpoint":"http://m.test"})"));
  auto got = RunVelk({"login", "-u", "u", "-p", "p"});
  EXPECT_EQ(got.out, "Login successfully.\n");
  EXPECT_EQ(peers.remote.Requests().at(0).body, LoginBody("u", "p", "http://m.test"));
}

TEST(LoginCommand, PromptsForWhatTheFlagsLeaveEmpty) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string account;
    std::string password;
  };
  const std::string user = "Enter your username: ";
  const std::string pass = "Enter your password: \n\n";
  const std::string ok = "Login successfully.\n";
  for (const Case& c : std::vector<Case>{
           {"password flag, name from a pipe",
            {"login", "-p", "pw"},
            "  user123  \r\nsecond\n",
            user + ok,
            "user123",
            "pw"},
           {"both prompts, no terminal", {"login"}, "user\n", user + pass + ok, "user", ""},
           {"user flag, password from no terminal", {"login", "-u", "u"}, "ignored\n", pass + ok, "u", ""},
           {"input already at its end", {"login", "-p", "pw"}, "", user + ok, "", "pw"},
           {"a last line without line feed", {"login", "-p", "pw"}, "\tname", user + ok, "name", "pw"},
           {"unicode white space trimmed", {"login", "-p", "pw"}, "\xC2\xA0n a\xE3\x80\x80\n", user + ok, "n a", "pw"},
           {"flag values unchanged", {"login", "-u", " u ", "-p", " p "}, "", ok, " u ", " p "},
           {"empty flag values prompt", {"login", "-u", "", "-p", ""}, "x\n", user + pass + ok, "x", ""},
           {"positional words ignored", {"login", "extra", "-u", "u", "-p", "p", "more"}, "", ok, "u", "p"},
       }) {
    Peers peers;
    test::RunOptions options;
    options.stdin_data = c.input;
    auto got = RunVelk(c.args, options);
    EXPECT_EQ(got.out, c.out) << c.name;
    EXPECT_EQ(got.err, "") << c.name;
    EXPECT_EQ(got.status, 0) << c.name;
    ASSERT_EQ(peers.remote.Requests().size(), 1u) << c.name;
    EXPECT_EQ(peers.remote.Requests()[0].body, LoginBody(c.account, c.password)) << c.name;
    AccountRecord stored = Stored(peers.local);
    EXPECT_EQ(stored.account, c.account) << c.name;
    EXPECT_EQ(stored.password, c.password) << c.name;
  }
}

TEST(LoginCommand, ALongUserName) {
  Peers peers;
  std::string name(10000, 'n');
  test::RunOptions options;
  options.stdin_data = name + "\nrest";
  auto got = RunVelk({"login", "-p", "pw"}, options);
  EXPECT_EQ(got.out, "Enter your username: Login successfully.\n");
  EXPECT_EQ(Stored(peers.local).account, name);
}

TEST(LoginCommand, FailuresArePrintedWithStatus1) {
  struct Case {
    const char* name;
    Reply remote;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {"remote 404", Reply::Json("{}", 404), "Authentication server is not found\n"},
           {"refusal in en", Reply::Json(R"({"code":401,"message":"{\"zh\":\"x\",\"en\":\"Wrong password\"}"})"),
            "Wrong password\n"},
           {"refusal as plain text", Reply::Json(R"({"code":401,"message":"Login failed"})"), "Login failed\n"},
           {"refusal without message", Reply::Json(R"({"code":401})"), "\n"},
           {"status 200, not JSON", Reply::Json("<html>"), "Invalid account, please login\n"},
       }) {
    Peers peers;
    peers.remote.On("POST", kLoginPath, c.remote);
    auto got = RunVelk({"login", "-u", "u", "-p", "p"});
    EXPECT_EQ(got.out, c.out) << c.name;
    EXPECT_EQ(got.err, "") << c.name;
    EXPECT_EQ(got.status, 1) << c.name;
    EXPECT_TRUE(peers.local.Requests("POST", kAccountPath).empty()) << c.name;  // nothing stored
  }
}

TEST(LoginCommand, NoRemoteIsANetworkFailure) {
  Peer local(test::kLocalPort);
  auto got = RunVelk({"login", "-u", "u", "-p", "p"});
  EXPECT_EQ(got.out, "Please check your network connection or configured domain name\n");
  EXPECT_EQ(got.status, 1);
  EXPECT_TRUE(local.Requests("POST", kAccountPath).empty());
}

TEST(LoginCommand, ARemoteThatNeverAnswersIsANetworkFailure) {
  Peer local(test::kLocalPort);
  test::RawPeer remote(test::kAuthPort,
                       [](int fd, const std::atomic<bool>& stopping) { test::HoldUntilGone(fd, stopping); });
  auto got = RunVelk({"login", "-u", "u", "-p", "p"}, {.timeout = std::chrono::seconds(VELK_STALL_SECONDS + 30)});
  EXPECT_EQ(got.out, "Please check your network connection or configured domain name\n");
  EXPECT_EQ(got.status, 1);
  ASSERT_EQ(remote.Requests().size(), 1u);
  EXPECT_TRUE(remote.Requests()[0].starts_with("POST /api/v1/user/login ")) << remote.Requests()[0];
  EXPECT_TRUE(local.Requests("POST", kAccountPath).empty());
}

TEST(LoginCommand, AGrantedLogInWhoseStoreFails) {
  Peers peers;
  peers.local.On("POST", kAccountPath, Reply::Json("", 500));
  auto got = RunVelk({"login", "-u", "u", "-p", "p"});
  EXPECT_EQ(got.out, "Authentication server is internal server error\n");
  EXPECT_EQ(got.status, 1);
}

TEST(LoginCommand, NoLocalServiceIsTheStoresTransportError) {
  Peer remote(test::kAuthPort);
  remote.On("POST", kLoginPath, Reply::Envelope(200, R"({"access_token":"t"})"));
  auto got = RunVelk({"login", "-u", "u", "-p", "p"});
  EXPECT_TRUE(got.out.starts_with("Post \"" + test::LoopbackUrl(test::kLocalPort) + kAccountPath + "\": ")) << got.out;
  EXPECT_TRUE(got.out.ends_with("\n"));
  EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), 1);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(remote.Requests().size(), 1u);  // the log-in itself was granted
}

// A crypto library without MD5 (a FIPS-only configuration): the typed
// password must not go out in its place.
TEST(LoginCommand, WithoutTheDigestNothingIsSent) {
  Peers peers;
  test::TempDir dir;
  const std::string conf = dir.path() + "/openssl.cnf";
  std::ofstream(conf) << "openssl_conf = openssl_init\n"
                         "[openssl_init]\n"
                         "alg_section = evp_properties\n"
                         "[evp_properties]\n"
                         "default_properties = fips=yes\n";
  test::RunOptions options;
  options.env["OPENSSL_CONF"] = conf;
  auto got = RunVelk({"login", "-u", "user123", "-p", "word579"}, options);
  EXPECT_EQ(got.out, "Cannot sign in without the password's MD5 digest: MD5 is unavailable in the crypto library\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 1);
  EXPECT_TRUE(peers.remote.Requests().empty());
  for (const auto& seen : peers.local.Requests()) {
    EXPECT_EQ(seen.method + " " + seen.path, std::string("GET ") + kEndpointPath);
    EXPECT_EQ(seen.body.find("word579"), std::string::npos);
  }
}

// The envelope looks at code, msg, message and data only: a number no
// double can hold fails the reply inside data and nowhere else.
TEST(LoginCommand, OversizedNumbersCountOnlyInsideData) {
  struct Case {
    std::string body;
    std::string out;
  };
  const std::string ok = "Login successfully.\n";
  const std::string bad = "Invalid account, please login\n";
  for (const Case& c : std::vector<Case>{
           {R"({"code":200,"x":1e400,"data":{"access_token":"t"}})", ok},
           {R"({"x":[-1e400,{"y":1E+999}],"code":200,"trace":1e400,"data":{"access_token":"t"}})", ok},
           {R"({"code":200,"data":{"access_token":"t"},"Extra":{"code":1e400,"data":1e400}})", ok},
           {R"({"code":200,"data":{"access_token":"t","x":1e400}})", bad},
           {R"({"code":200,"DATA":{"access_token":"t"},"data":[1e400]})", bad},
           {R"({"code":200,"data":{"x":1e400},"data":{"access_token":"t"}})", bad},
           {R"({"code":1e400,"data":{"access_token":"t"}})", bad},
           {R"({"code":200,"message":1e400,"data":{"access_token":"t"}})", bad},
           {R"({"code":200,"x":1e400,"data":{"access_token":"t"})", bad},
           {R"({"code":200,"x":1e400x,"data":{"access_token":"t"}})", bad},
           {R"({"code":200,"x":1e400 1,"data":{"access_token":"t"}})", bad},
       }) {
    Peers peers;
    peers.remote.On("POST", kLoginPath, Reply::Json(c.body));
    auto got = RunVelk({"login", "-u", "u", "-p", "p"});
    EXPECT_EQ(got.out, c.out) << c.body;
    EXPECT_EQ(got.status, c.out == ok ? 0 : 1) << c.body;
    EXPECT_EQ(peers.local.Requests("POST", kAccountPath).size(), c.out == ok ? 1u : 0u) << c.body;
  }
}

TEST(LoginCommand, TheAccountKeySetting) {
  {
    Peers peers;
    test::RunOptions options;
    options.env["VELK_ACCOUNT_KEY"] = kOtherKey;
    auto got = RunVelk({"login", "-u", "user", "-p", "pw"}, options);
    EXPECT_EQ(got.out, "Login successfully.\n");
    AccountRecord stored = Stored(peers.local, kOtherKey);
    EXPECT_EQ(stored.account, "user");
    EXPECT_EQ(stored.password, "pw");
  }
  {
    Peers peers;
    test::RunOptions options;
    options.env["VELK_ACCOUNT_KEY"] = "not 16 letters";
    auto got = RunVelk({"login", "-u", "user", "-p", "pw"}, options);
    EXPECT_EQ(got.out, "VELK_ACCOUNT_KEY must be 16 letters and digits\n");
    EXPECT_EQ(got.status, 1);
    EXPECT_TRUE(peers.local.Requests().empty());
    EXPECT_TRUE(peers.remote.Requests().empty());
  }
}

// The password typed in a real terminal: never shown, Enter ends it, a
// backspace byte drops one byte, the end-of-input key is ignored, and the
// settings are put back.
TEST(LoginCommand, PasswordAtATerminal) {
  struct Case {
    const char* name;
    std::string keys;
    std::string password;
  };
  for (const Case& c : std::vector<Case>{
           {"enter as carriage return", "word579\r", "word579"},
           {"carriage return and line feed", "word579\r\n", "word579"},
           {"line feed", "word579\n", "word579"},
           {"backspace byte", "word5x\b79\r", "word579"},
           {"end-of-input key does not end it", "\x04wo\x04rd579\r", "word579"},
           {"blanks kept", " pw \r", " pw "},
       }) {
    Peers peers;
    test::TempDir home;
    test::Pty pty;
    termios before = pty.Settings();
    pid_t pid = test::SpawnVelkOnPty(pty, {"login", "-u", "user123"}, home.path());
    std::string shown = pty.ReadUntil("Enter your password: ");
    ASSERT_TRUE(pty.WaitEchoOff()) << c.name;
    pty.Type(c.keys);
    int status = test::WaitVelk(pid, pty, shown);
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(shown, "Enter your password: \r\n\r\nLogin successfully.\r\n") << c.name;
    ASSERT_EQ(peers.remote.Requests().size(), 1u) << c.name;
    EXPECT_EQ(peers.remote.Requests()[0].body, LoginBody("user123", c.password)) << c.name;
    EXPECT_EQ(Stored(peers.local).password, c.password) << c.name;
    EXPECT_TRUE(test::SameSettings(before, pty.Settings())) << c.name;
  }
}

TEST(LoginCommand, BothPromptsAtATerminal) {
  Peers peers;
  test::TempDir home;
  test::Pty pty;
  termios before = pty.Settings();
  pid_t pid = test::SpawnVelkOnPty(pty, {"login"}, home.path());
  std::string shown = pty.ReadUntil("Enter your username: ");
  pty.Type("  user123 \r");
  shown += pty.ReadUntil("Enter your password: ");
  ASSERT_TRUE(pty.WaitEchoOff());
  pty.Type("secret\r");
  EXPECT_EQ(test::WaitVelk(pid, pty, shown), 0);
  // The name is echoed by the terminal; nothing of the password is.
  EXPECT_EQ(shown, "Enter your username:   user123 \r\nEnter your password: \r\n\r\nLogin successfully.\r\n");
  EXPECT_EQ(peers.remote.Requests().at(0).body, LoginBody("user123", "secret"));
  EXPECT_TRUE(test::SameSettings(before, pty.Settings()));
}

// A signal that ends the process at the password prompt: the terminal's
// settings from before the entry are back by the time it has died of that
// signal, so the shell after it echoes and reads lines again.
TEST(LoginCommand, ASignalAtThePasswordPromptPutsTheTerminalBack) {
  struct Case {
    const char* name;
    int signal;
    std::string key;  // typed to raise the signal; empty: sent with kill()
  };
  test::NoCoreFiles no_core;
  for (const Case& c : std::vector<Case>{
           {"interrupt key", SIGINT, "\x03"},
           {"quit key", SIGQUIT, "\x1c"},
           {"SIGTERM", SIGTERM, ""},
           {"SIGHUP", SIGHUP, ""},
           {"SIGUSR1", SIGUSR1, ""},
           {"SIGUSR2", SIGUSR2, ""},
           {"SIGALRM", SIGALRM, ""},
           {"SIGVTALRM", SIGVTALRM, ""},
           {"SIGPROF", SIGPROF, ""},
           {"SIGXCPU", SIGXCPU, ""},
           {"SIGXFSZ", SIGXFSZ, ""},
           {"SIGIO", SIGIO, ""},
           {"SIGPWR", SIGPWR, ""},
           {"SIGSTKFLT", SIGSTKFLT, ""},
           // An emulator keeps the lowest two and the highest two real-time signals
           // for itself.
           {"SIGRTMIN+2", SIGRTMIN + 2, ""},
           {"SIGRTMIN+5", SIGRTMIN + 5, ""},
           {"SIGRTMAX-2", SIGRTMAX - 2, ""},
       }) {
    Peers peers;
    test::TempDir home;
    test::Pty pty;
    termios before = pty.Settings();
    pid_t pid = test::SpawnVelkOnPty(pty, {"login", "-u", "user123"}, home.path());
    std::string shown = pty.ReadUntil("Enter your password: ");
    ASSERT_TRUE(pty.WaitEchoOff()) << c.name;
    pty.Type("Qz8");
    if (c.key.empty()) {
      kill(pid, c.signal);
    } else {
      pty.Type(c.key);
    }
    std::optional<int> wstatus = test::WaitVelkStatus(pid, pty, shown);
    ASSERT_TRUE(wstatus) << c.name;
    EXPECT_TRUE(WIFSIGNALED(*wstatus)) << c.name << ": wait status " << *wstatus;
    if (WIFSIGNALED(*wstatus)) {
      EXPECT_EQ(WTERMSIG(*wstatus), c.signal) << c.name;
    }
    termios after = pty.Settings();
    EXPECT_TRUE(after.c_lflag & ECHO) << c.name;
    EXPECT_TRUE(after.c_lflag & ICANON) << c.name;
    EXPECT_TRUE(test::SameSettings(before, after)) << c.name;
    // An emulator may add a line of its own on a core-dumping signal.
    EXPECT_TRUE(shown.starts_with("Enter your password: ")) << c.name << ": " << shown;
    EXPECT_EQ(shown.find("Qz8"), std::string::npos) << c.name << ": " << shown;
    EXPECT_TRUE(peers.remote.Requests().empty()) << c.name;
  }
}

// The line the terminal hands to whoever reads it next once Enter is pressed:
// what was typed before and is still queued, then the line feed.
std::string NextLineRead(test::Pty& pty) {
  pty.Type("\r");
  pollfd p{pty.slave(), POLLIN, 0};
  if (poll(&p, 1, 30000) <= 0) return "(nothing to read)";
  char buf[256];
  ssize_t n = read(pty.slave(), buf, sizeof buf);
  return n < 0 ? "(read failed)" : std::string(buf, static_cast<std::size_t>(n));
}

// A password half typed when a signal from outside ends velk: the queued
// bytes are dropped, so the shell's next line does not start with them, and
// the prompt's line is ended.
TEST(LoginCommand, ASignalAtThePasswordPromptDropsWhatWasTypedAhead) {
  for (int sig : {SIGTERM, SIGALRM, SIGUSR1, SIGHUP, SIGINT}) {
    Peers peers;
    test::TempDir home;
    test::Pty pty;
    pid_t pid = test::SpawnVelkOnPty(pty, {"login", "-u", "user123"}, home.path());
    std::string shown = pty.ReadUntil("Enter your password: ");
    ASSERT_TRUE(pty.WaitEchoOff()) << strsignal(sig);
    pty.Type("hunter2");
    ASSERT_TRUE(pty.WaitInputTaken()) << strsignal(sig);  // in the terminal's queue by now
    kill(pid, sig);
    int ended_by = 0;
    test::WaitVelk(pid, pty, shown, std::chrono::seconds(60), &ended_by);
    EXPECT_EQ(ended_by, sig) << strsignal(sig);
    EXPECT_EQ(shown, "Enter your password: \r\n") << strsignal(sig);
    EXPECT_EQ(NextLineRead(pty), "\n") << strsignal(sig);
    EXPECT_TRUE(peers.remote.Requests().empty()) << strsignal(sig);
  }
}

// SIGTSTP from outside at the password prompt, in a job-control shell: the
// shell does not read the half-typed password as its command line, and after
// fg the entry starts afresh.
TEST(LoginCommand, StoppedFromOutsideAtThePasswordPromptDropsWhatWasTypedAhead) {
  struct Case {
    const char* name;
    std::vector<std::string> shell;
  };
  for (const Case& c : std::vector<Case>{
           {"bash", {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}},
           {"dash", {"/bin/dash", "-i"}},
       }) {
    Peers peers;
    test::TempDir home;
    test::Pty pty;
    const std::string path = test::PathDirFor(VELK_BINARY, home.path() + "/bin") + ":" + std::getenv("PATH");
    pid_t shell = test::SpawnOnPty(pty, c.shell, home.path(), {{"PATH", path}, {"PS1", "shell> "}});
    std::string shown = pty.ReadUntil("shell> ");
    pty.Type("velk login -u user123\r");
    shown += pty.ReadUntil("Enter your password: ");
    ASSERT_TRUE(pty.WaitEchoOff()) << c.name;
    pty.Type("hunter2");
    ASSERT_TRUE(pty.WaitInputTaken()) << c.name;
    pid_t job = 0;  // the terminal's foreground job: velk's
    ASSERT_EQ(ioctl(pty.master(), TIOCGPGRP, &job), 0) << c.name;
    ASSERT_GT(job, 0) << c.name;
    kill(-job, SIGTSTP);
    shown += pty.ReadUntil("shell> ");
    pty.Type("echo typed:\r");
    shown += pty.ReadUntil("typed:\r\nshell> ");
    pty.Type("fg\r");
    EXPECT_TRUE(pty.WaitEchoOff()) << c.name;
    pty.Type("Xk9vR\r");
    shown += pty.ReadUntil("shell> ");
    pty.Type("exit\r");
    EXPECT_EQ(test::WaitVelk(shell, pty, shown), 0) << c.name;
    EXPECT_EQ(shown.find("hunter2"), std::string::npos) << c.name << ": " << shown;
    EXPECT_NE(shown.find("\r\ntyped:\r\n"), std::string::npos) << c.name << ": " << shown;
    EXPECT_NE(shown.find("Login successfully."), std::string::npos) << c.name << ": " << shown;
    ASSERT_EQ(peers.remote.Requests().size(), 1u) << c.name;
    EXPECT_EQ(peers.remote.Requests()[0].body, LoginBody("user123", "Xk9vR")) << c.name;
  }
}

// The suspend key at the password prompt and fg in a job-control shell: the
// shell reads its commands with the settings from before the entry, the entry
// goes on with echo off, nothing of the password is shown, and the sign-in
// gets all of it. Bytes the entry has taken before the stop are kept (the
// terminal itself drops a line half typed when the suspend key is pressed,
// so the end-of-input key hands them over first).
TEST(LoginCommand, SuspendedAtThePasswordPromptAndBroughtBack) {
  struct Case {
    const char* name;
    std::vector<std::string> shell;
  };
  for (const Case& c : std::vector<Case>{
           // bash puts its own settings back while the job is stopped, and
           // leaves them to it after fg.
           {"bash", {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}},
           // dash never touches the settings.
           {"dash", {"/bin/dash", "-i"}},
           // zsh keeps the job's settings from the stop and puts them back
           // before it continues the job.
           {"zsh", {"/bin/zsh", "-f", "+Z", "-i"}},
       }) {
    ASSERT_TRUE(std::filesystem::exists(c.shell[0])) << c.name;
    Peers peers;
    test::TempDir home;
    test::Pty pty;
    const std::string path = test::PathDirFor(VELK_BINARY, home.path() + "/bin") + ":" + std::getenv("PATH");
    pid_t shell = test::SpawnOnPty(pty, c.shell, home.path(), {{"PATH", path}, {"PS1", "shell> "}});
    std::string shown = pty.ReadUntil("shell> ");
    pty.Type("velk login -u user123\r");
    shown += pty.ReadUntil("Enter your password: ");
    ASSERT_TRUE(pty.WaitEchoOff()) << c.name;
    pty.Type("Pw7zQ\x04");
    ASSERT_TRUE(pty.WaitInputTaken()) << c.name;
    pty.Type("\x1a");
    shown += pty.ReadUntil("shell> ");
    termios stopped = pty.Settings();
    EXPECT_TRUE(stopped.c_lflag & ECHO) << c.name;
    EXPECT_TRUE(stopped.c_lflag & ICANON) << c.name;
    pty.Type("fg\r");
    EXPECT_TRUE(pty.WaitEchoOff()) << c.name;
    pty.Type("Xk9vR\r");
    shown += pty.ReadUntil("shell> ");
    pty.Type("exit\r");
    EXPECT_EQ(test::WaitVelk(shell, pty, shown), 0) << c.name;
    EXPECT_NE(shown.find("Login successfully."), std::string::npos) << c.name << ": " << shown;
    EXPECT_EQ(shown.find("Pw7zQ"), std::string::npos) << c.name << ": " << shown;
    EXPECT_EQ(shown.find("Xk9vR"), std::string::npos) << c.name << ": " << shown;
    ASSERT_EQ(peers.remote.Requests().size(), 1u) << c.name;
    EXPECT_EQ(peers.remote.Requests()[0].body, LoginBody("user123", "Pw7zQXk9vR")) << c.name;
    EXPECT_EQ(Stored(peers.local).password, "Pw7zQXk9vR") << c.name;
  }
}

}  // namespace
}  // namespace velk
