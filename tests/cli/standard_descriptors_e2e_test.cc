// velk started without some of its standard descriptors, as a shell does for
// >&- or <&-: it does its work as usual, and whenever it talks to a peer each
// missing descriptor is /dev/null, not one of its connections or the HTTP
// library's own, so nothing it prints lands there. What it prints to a
// missing standard output still fails the run (OutputFailure tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/download_answers.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/run.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;

using Names = std::array<std::string, 3>;  // what descriptors 0, 1 and 2 name

// Looks at the running program's descriptors each time a peer gets a request.
class Watch {
 public:
  void Started(pid_t pid) { pid_.set_value(pid); }

  test::Handler Answer(Reply reply) {
    return [this, reply](const test::SeenRequest&) {
      Look();
      return reply;
    };
  }

  std::vector<Names> Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void Look() {
    if (known_.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return;
    Names names;
    for (int fd = 0; fd < 3; ++fd) {
      std::error_code ec;
      auto link =
          std::filesystem::read_symlink("/proc/" + std::to_string(known_.get()) + "/fd/" + std::to_string(fd), ec);
      names[fd] = ec ? "closed" : link.string();
    }
    std::lock_guard lock(mutex_);
    seen_.push_back(names);
  }

  std::promise<pid_t> pid_;
  std::shared_future<pid_t> known_ = pid_.get_future().share();
  mutable std::mutex mutex_;
  std::vector<Names> seen_;
};

const std::string kFileBody(70000, 'm');

// Both peers, ready for a list, a log-in and a download; every request they
// get is watched. A catalogue query for "broken" fails.
struct Peers {
  Watch watch;
  Peer local{test::kLocalPort};
  Peer auth{test::kAuthPort};
  Peer model{test::kModelPort};

  Peers() {
    local.On("GET", "/api/v1/trellane/endpoint", watch.Answer(Reply::Json("", 404)));
    local.On("GET", "/api/v1/trellane/account", watch.Answer(Reply::Envelope(200, test::StoredAccount())));
    local.On("POST", "/api/v1/trellane/account", watch.Answer(Reply::Json("")));
    auth.On("POST", "/api/v1/user/login", watch.Answer(Reply::Envelope(200, R"({"access_token":"t"})")));
    const std::string catalogue =
        R"({"models":[{"model_name":"yolov6l","performance_reference_info":[{"backend_name":"QNN2.23",)"
        R"("device_name":"Board","precision_name":"FP16","soc_name":"Qualcomm QCS8550",)"
        R"("performance_reference_id":42}]}]})";
    test::Handler list = watch.Answer(Reply::Envelope(200, catalogue));
    test::Handler broken = watch.Answer(Reply::Json("", 500));
    model.On("GET", "/api/v1/model/front-end/list", [list, broken](const test::SeenRequest& seen) {
      return seen.query.ends_with("model_name=broken") ? broken(seen) : list(seen);
    });
    model.On("POST", "/api/v1/performance-reference/download", watch.Answer(Reply::Envelope(200, test::FileUrlData())));
    Reply file = Reply::File(kFileBody);
    model.On("GET", test::kModelFilePath, watch.Answer(file));
  }

  std::size_t RequestCount() const {
    return local.Requests().size() + auth.Requests().size() + model.Requests().size();
  }
};

TEST(StandardDescriptors, ClosedOnesAreNullAndTheProgramBehaves) {
  struct Case {
    const char* name;
    std::vector<int> closed;
    std::vector<std::string> args;
    int status;
    std::optional<std::string> out;  // when descriptor 1 is there
    bool talks = true;               // whether it makes requests
  };
  const std::string table = "Model    Precision  Chipset           Backend\n"
                            "-----    ---------  -------           -------\n"
                            "yolov6l  FP16       Qualcomm QCS8550  QNN2.23\n";
  const std::vector<std::string> get = {"get",     "-m", "yolov6l", "-p", "fp16", "-c",
                                        "qcs8550", "-b", "qnn2.23", "-d", "out"};
  for (const Case& c : std::vector<Case>{
           {"list without output", {1}, {"list"}, 1, std::nullopt},
           {"list without input", {0}, {"list"}, 0, table},
           {"list without error output", {2}, {"list"}, 0, table},
           {"list without all three", {0, 1, 2}, {"list"}, 1, std::nullopt},
           {"a failed list without output", {1}, {"list", "broken"}, 1, std::nullopt},
           {"login without output", {1}, {"login", "-u", "u", "-p", "p"}, 1, std::nullopt},
           {"login without input: an empty password",
            {0},
            {"login", "-u", "u"},
            0,
            "Enter your password: \n\nLogin successfully.\n"},
           {"get without output", {1}, get, 1, std::nullopt},
           {"get without input and error output", {0, 2}, get, 0, std::nullopt},
           {"a malformed command line without error output",
            {2},
            {"lst"},
            1,
            "unknown command \"lst\" for \"velk\"\n\nDid you mean this?\n\tget\n\tlist\n\n",
            false},
       }) {
    Peers peers;
    test::TempDir dir;
    test::RunOptions options;
    options.closed = c.closed;
    options.cwd = dir.path();
    options.started = [&](pid_t pid) { peers.watch.Started(pid); };
    auto got = test::RunVelk(c.args, options);
    EXPECT_EQ(got.status, c.status) << c.name << "\n" << got.out;
    if (c.out) {
      EXPECT_EQ(got.out, *c.out) << c.name;
    }
    if (c.args[0] == "get") {
      EXPECT_EQ(test::ReadFile(dir.path() + "/out/v6l.bin"), kFileBody) << c.name;
    }

    std::vector<Names> seen = peers.watch.Seen();
    EXPECT_EQ(seen.empty(), !c.talks) << c.name;
    EXPECT_EQ(seen.size(), peers.RequestCount()) << c.name;  // every request was a well-formed one of ours
    for (const Names& names : seen) {
      for (int fd = 0; fd < 3; ++fd) {
        bool closed = std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
        if (closed) {
          EXPECT_EQ(names[fd], "/dev/null") << c.name << ", descriptor " << fd;
        } else {
          EXPECT_TRUE(names[fd].starts_with("pipe:")) << c.name << ", descriptor " << fd << ": " << names[fd];
        }
      }
    }
  }
}

}  // namespace
}  // namespace velk
