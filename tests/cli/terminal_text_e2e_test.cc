// Texts from replies on a real terminal: each control character shows as
// '?', so that no reply can drive the terminal; piped, the bytes are kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/peer.h"
#include "support/pty.h"
#include "support/run.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;

// One run of velk: its arguments, how the three peers answer, the expected standard output when
// piped and on a terminal, and the exit status that both runs must give.
struct Case {
  std::string name;
  std::vector<std::string> args;
  std::function<void(Peer& local, Peer& auth, Peer& model)> serve;
  std::string piped;     // standard output through a pipe
  std::string terminal;  // the same on a terminal, before its line feeds become CR LF
  int status;
};

// The text captured from the terminal carries CR LF for each line feed, so the expected text is
// converted before comparing.
std::string OnTerminal(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(TerminalText, ControlCharactersFromRepliesShowAsQuestionMarksOnATerminalOnly) {
  const std::vector<Case> cases = {
      {"a catalogue's texts",
       {"list"},
       [](Peer&, Peer&, Peer& model) {
         model.On(
             "GET", test::kModelListPath,
             Reply::Envelope(
                 200, R"({"models":[{"model_name":"a\u001b[31mb\u0007","performance_reference_info":[)"
                      R"({"precision_name":"FP16","soc_name":"Qualcomm\u009bQCS","backend_name":"QNN\u007f"}]}]})"));
       },
       "Model     Precision  Chipset       Backend\n"
       "-----     ---------  -------       -------\n"
       "a\x1b[31mb\x07  FP16       Qualcomm\xC2\x9BQCS  QNN\x7F\n",
       "Model     Precision  Chipset       Backend\n"
       "-----     ---------  -------       -------\n"
       "a?[31mb?  FP16       Qualcomm?QCS  QNN?\n",
       0},
      {"a node's endpoint",
       {"node", "-l"},
       [](Peer& local, Peer&, Peer&) {
         local.On("POST", test::kNodeListPath,
                  Reply::Envelope(200, R"([{"endpoint":"e\u001b]0;t\u0007","connect":true,"enable":true}])"));
       },
       "+----------+---------+--------+\n"
       "| endpoint | connect | enable |\n"
       "+----------+---------+--------+\n"
       "| e\x1b]0;t\x07  | true    | true   |\n"
       "+----------+---------+--------+\n\n",
       "+----------+---------+--------+\n"
       "| endpoint | connect | enable |\n"
       "+----------+---------+--------+\n"
       "| e?]0;t?  | true    | true   |\n"
       "+----------+---------+--------+\n\n",
       0},
      {"a node failure's message",
       {"node", "-d"},
       [](Peer& local, Peer&, Peer&) {
         local.On("POST", test::kNodeRemovePath, Reply::Envelope(500, "", R"({\"en\":\"no\\u001b[2Jpe\"})"));
       },
       "no\x1b[2Jpe\n",
       "no?[2Jpe\n",
       1},
      {"a refused sign-in's message",
       {"login", "-u", "user123", "-p", "word579"},
       [](Peer&, Peer& auth, Peer&) {
         // On the terminal even the CR and LF inside the refusal become '?', three in a row after
         // bad.
         auth.On("POST", test::kLoginPath,
                 Reply::Json(R"({"code":401,"message":"{\"en\":\"bad\\u0007\\r\\nword\"}"})"));
       },
       "bad\x07\r\nword\n",
       "bad???word\n",
       1},
  };
  // Peers are made anew for each case at the same ports and end with the iteration.
  for (const Case& c : cases) {
    Peer local(test::kLocalPort);
    Peer auth(test::kAuthPort);
    Peer model(test::kModelPort);
    c.serve(local, auth, model);

    auto piped = test::RunVelk(c.args);
    EXPECT_EQ(piped.out, c.piped) << c.name;
    // Standard error stays empty even in the failing cases, because their messages come on
    // standard output.
    EXPECT_EQ(piped.err, "") << c.name;
    EXPECT_EQ(piped.status, c.status) << c.name;

    // The same arguments run again with a pseudo-terminal as output and a temporary home
    // directory. WaitVelk collects what it shows and returns the exit status.
    test::Pty pty;
    test::TempDir home;
    pid_t pid = test::SpawnVelkOnPty(pty, c.args, home.path());
    std::string shown;
    EXPECT_EQ(test::WaitVelk(pid, pty, shown), c.status) << c.name;
    EXPECT_EQ(shown, OnTerminal(c.terminal)) << c.name;
  }
}

}  // namespace
}  // namespace velk
