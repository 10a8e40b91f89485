#include "cli/password_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "support/pty.h"

namespace velk::cli {
namespace {

using test::Pty;

// Runs the reader on the pty's terminal end while the test types into it
// once echo is off, as a user would after seeing the prompt.
PasswordEntry TypeAtPrompt(Pty& pty, const std::string& keys) {
  auto entry = std::async(std::launch::async, [&] { return ReadPassword(pty.slave()); });
  EXPECT_TRUE(pty.WaitEchoOff());
  pty.Type(keys);
  if (entry.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the entry did not end";
    pty.CloseMaster();  // lets the reader fail and the future finish
  }
  return entry.get();
}

TEST(ReadPassword, EndKeysErasingAndQuotingByByte) {
  struct Case {
    const char* name;
    std::string keys;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"line feed ends", "secret\nrest\n", "secret"},
           {"enter as carriage return", "secret\r", "secret"},
           {"blanks kept", "  pw d  \n", "  pw d  "},
           {"backspace drops one byte", "abc\bd\n", "abd"},
           {"backspace on empty entry", "\b\bx\n", "x"},
           {"backspace drops a byte, not a character", "\xC3\xA9\b\n", "\xC3"},
           {"a quoted carriage return is dropped", "a\x16\rb\n", "ab"},
           {"terminal erase key acts first", "abc\x7f\n", "ab"},
           {"terminal kill key acts first", "abc\x15xy\n", "xy"},
           {"end-of-input after text",
            "ab\x04"
            "cd\n",
            "abcd"},
           {"end-of-input on an empty line", "\x04\x04xy\n", "xy"},
           {"empty entry", "\n", ""},
       }) {
    Pty pty;
    termios before = pty.Settings();
    PasswordEntry entry = TypeAtPrompt(pty, c.keys);
    EXPECT_FALSE(entry.error) << c.name << ": " << entry.error->text;
    EXPECT_EQ(entry.bytes, c.want) << c.name;
    EXPECT_TRUE(test::SameSettings(before, pty.Settings())) << c.name;
    std::string shown = pty.Drain();
    EXPECT_EQ(shown, "") << c.name;  // nothing echoed, not even the line feed
  }
}

TEST(ReadPassword, PutsBackUnusualSettings) {
  Pty pty;
  termios odd = pty.Settings();
  odd.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG);
  odd.c_lflag |= ECHO;
  odd.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  odd.c_cc[VMIN] = 1;
  odd.c_cc[VTIME] = 0;
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &odd), 0);
  termios before = pty.Settings();

  auto entry = std::async(std::launch::async, [&] { return ReadPassword(pty.slave()); });
  ASSERT_TRUE(pty.WaitEchoOff());
  termios during = pty.Settings();
  EXPECT_TRUE(during.c_lflag & ICANON);
  EXPECT_TRUE(during.c_lflag & ISIG);
  EXPECT_TRUE(during.c_iflag & ICRNL);
  EXPECT_FALSE(during.c_lflag & ECHONL);
  pty.Type("pw\r");
  ASSERT_EQ(entry.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(entry.get().bytes, "pw");
  EXPECT_TRUE(test::SameSettings(before, pty.Settings()));
}

TEST(ReadPassword, NotATerminalReadsNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "pw\n", 3), 3);
  PasswordEntry entry = ReadPassword(fds[0]);
  EXPECT_TRUE(entry.error);
  EXPECT_EQ(entry.bytes, "");
  char buf[8];
  EXPECT_EQ(read(fds[0], buf, sizeof buf), 3);  // still there: nothing was read
  close(fds[0]);
  close(fds[1]);
}

TEST(ReadPassword, EndsWhenTheTerminalGoesAway) {
  Pty pty;
  auto entry = std::async(std::launch::async, [&] { return ReadPassword(pty.slave()); });
  ASSERT_TRUE(pty.WaitEchoOff());
  pty.CloseMaster();  // every further read fails or yields nothing
  ASSERT_EQ(entry.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(entry.get().error);
}

constexpr int kEntrySignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};

// The flags a program sets; the C library adds one of its own on the way in.
constexpr int kFlags = SA_RESTART | SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_ONSTACK | SA_NOCLDSTOP;

void Note(int) {}

// The reader handles the signals only while the entry is on, leaves an
// ignored one ignored, and puts back what was there before.
TEST(ReadPassword, HandlesSignalsOnlyDuringTheEntry) {
  struct sigaction ignore {
  }, note{}, earlier[std::size(kEntrySignals)];
  ignore.sa_handler = SIG_IGN;
  note.sa_handler = Note;
  for (std::size_t i = 0; i < std::size(kEntrySignals); ++i) sigaction(kEntrySignals[i], nullptr, &earlier[i]);
  ASSERT_EQ(sigaction(SIGINT, &ignore, nullptr), 0);
  ASSERT_EQ(sigaction(SIGHUP, &note, nullptr), 0);
  struct sigaction before[std::size(kEntrySignals)];
  for (std::size_t i = 0; i < std::size(kEntrySignals); ++i) sigaction(kEntrySignals[i], nullptr, &before[i]);

  Pty pty;
  auto entry = std::async(std::launch::async, [&] { return ReadPassword(pty.slave()); });
  ASSERT_TRUE(pty.WaitEchoOff());
  for (std::size_t i = 0; i < std::size(kEntrySignals); ++i) {
    struct sigaction during;
    sigaction(kEntrySignals[i], nullptr, &during);
    if (kEntrySignals[i] == SIGINT) {
      EXPECT_EQ(during.sa_handler, SIG_IGN);
    } else {
      EXPECT_NE(during.sa_handler, SIG_IGN) << strsignal(kEntrySignals[i]);
      EXPECT_NE(during.sa_handler, SIG_DFL) << strsignal(kEntrySignals[i]);
      EXPECT_NE(during.sa_handler, Note) << strsignal(kEntrySignals[i]);
    }
  }
  pty.Type("pw\n");
  ASSERT_EQ(entry.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(entry.get().bytes, "pw");
  for (std::size_t i = 0; i < std::size(kEntrySignals); ++i) {
    struct sigaction after;
    sigaction(kEntrySignals[i], nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler) << strsignal(kEntrySignals[i]);
    EXPECT_EQ(after.sa_flags & kFlags, before[i].sa_flags & kFlags) << strsignal(kEntrySignals[i]);
  }
  for (std::size_t i = 0; i < std::size(kEntrySignals); ++i) sigaction(kEntrySignals[i], &earlier[i], nullptr);
}

// Continued after a stop, with a shell's echo left on the terminal: echo goes
// off again before the entry reads on, and what it took before is kept.
TEST(ReadPassword, ContinuedEntryQuietensTheTerminalAgain) {
  Pty pty;
  std::promise<pthread_t> reader;
  auto entry = std::async(std::launch::async, [&] {
    reader.set_value(pthread_self());
    return ReadPassword(pty.slave());
  });
  pthread_t thread = reader.get_future().get();
  ASSERT_TRUE(pty.WaitEchoOff());
  pty.Type("ab\x04");
  ASSERT_TRUE(pty.WaitInputTaken());
  termios shells = pty.Settings();
  shells.c_lflag |= ECHO;
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &shells), 0);
  ASSERT_EQ(pthread_kill(thread, SIGCONT), 0);
  EXPECT_TRUE(pty.WaitEchoOff(std::chrono::seconds(10)));
  pty.Type("cd\n");
  ASSERT_EQ(entry.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(entry.get().bytes, "abcd");
  EXPECT_EQ(pty.Drain(), "");
}

}  // namespace
}  // namespace velk::cli
