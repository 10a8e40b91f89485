// The demo's stand-ins for the local management service and the remote
// Trellane service, on the loopback ports a test build of velk uses.
// Usage: velk_demo_peers ROOT   (files the local service moves land under ROOT)
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "service/envelope.h"
#include "support/paths.h"
#include "support/peer.h"
#include "util/crypto/cipher.h"
#include "util/json/json.h"

namespace {

using velk::test::kAccountPath;
using velk::test::kDownloadUrlPath;
using velk::test::kEndpointPath;
using velk::test::kLoginPath;
using velk::test::kModelListPath;
using velk::test::kNodeListPath;
using velk::test::kNodeReconnectPath;
using velk::test::kNodeRefreshEnablePath;
using velk::test::kNodeRegisterPath;
using velk::test::kNodeRemovePath;
using velk::test::kRenamePath;
using velk::test::Peer;
using velk::test::Reply;
using velk::test::SeenRequest;

constexpr const char* kDemoUser = "demo";
constexpr const char* kDemoPassword = "demo123";
constexpr const char* kDemoToken = "demo-access-token";
// Size of every served model file, six million bytes, which with the 300 ms delay lets a
// download's progress show.
constexpr std::size_t kModelBytes = 6 * 1000 * 1000;

// One downloadable build; id is its performance reference id, which FileFor turns into a file
// path, so ids must be unique across the whole catalogue.
struct Build {
  const char* precision;
  const char* chip;
  const char* backend;
  int id;
};

struct DemoModel {
  const char* name;
  std::vector<Build> builds;
};

// The fixed catalogue behind both the model list and the file routes; main registers one file
// route for each build, five in all.
const std::vector<DemoModel> kCatalogue = {
    {"YOLOv6l",
     {{"FP16", "Qualcomm QCS8550", "QNN2.23", 42},
      {"INT8", "Qualcomm QCS8550", "QNN2.23", 43},
      {"INT8", "Qualcomm QCS6490", "QNN2.23", 44}}},
    {"ResNet50", {{"FP16", "Qualcomm QCS8550", "SNPE2.20", 51}}},
    {"Whisper-tiny", {{"FP16", "Qualcomm QCS8550", "QNN2.23", 61}}},
};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Quoted(const std::string& s) {
  std::string out;
  velk::json::AppendQuoted(out, s);
  return out;
}

// Returns the decoded value of the first pair whose name equals key, or "" when none does. A plus
// becomes a space and %XX becomes a byte; a percent sign without two characters after it is kept
// as is. For "model_name=yolo%20v6&x=1" and key model_name, the result is "yolo v6".
std::string QueryValue(const std::string& query, const std::string& key) {
  std::size_t at = 0;
  while (at <= query.size()) {
    auto end = query.find('&', at);
    std::string pair = query.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (pair.starts_with(key + "=")) {
      std::string raw = pair.substr(key.size() + 1), value;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size()) {
          value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          value += raw[i] == '+' ? ' ' : raw[i];
        }
      }
      return value;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

// A model is kept when filter, compared case-blind, is a substring of its name, and an empty
// filter keeps every model; for example, "yolo" keeps only YOLOv6l with its three builds. The
// total field is always the size of the catalogue, whatever the filter.
std::string CatalogueJson(const std::string& filter) {
  std::string models;
  for (const auto& m : kCatalogue) {
    if (!filter.empty() && Lower(m.name).find(Lower(filter)) == std::string::npos) continue;
    std::string builds;
    for (const auto& b : m.builds) {
      if (!builds.empty()) builds += ",";
      builds += "{\"backend_name\":" + Quoted(b.backend) +
                ",\"device_name\":\"Demo board\",\"precision_name\":" + Quoted(b.precision) +
                ",\"soc_name\":" + Quoted(b.chip) + ",\"performance_reference_id\":" + std::to_string(b.id) + "}";
    }
    if (!models.empty()) models += ",";
    models += "{\"model_name\":" + Quoted(m.name) + ",\"performance_reference_info\":[" + builds + "]}";
  }
  return "{\"pages\":1,\"total\":" + std::to_string(kCatalogue.size()) + ",\"models\":[" + models + "]}";
}

// Model name and precision are lowercased: 43 gives "/files/43/model_trellane_yolov6l_int8.bin".
// An unknown id gives "", which the download-URL route answers with an envelope carrying no data.
std::string FileFor(int id) {
  for (const auto& m : kCatalogue) {
    for (const auto& b : m.builds) {
      if (b.id == id)
        return "/files/" + std::to_string(id) + "/model_trellane_" + Lower(m.name) + "_" + Lower(b.precision) + ".bin";
    }
  }
  return "";
}

// Both flags start true on register; only the reconnect and refresh-enable routes change them.
struct Node {
  std::string endpoint;
  bool connect = true;
  bool enable = true;
};

// Decoded through kFields for every node route. Only register reads host and node_type, and only
// refresh-enable reads enable, a string in which only the exact text "true" counts as on.
struct NodeRequest {
  std::string host;
  std::int64_t node_type = 0;
  std::string key;
  std::string enable;
  static constexpr auto kFields =
      std::tuple{velk::json::field("host", &NodeRequest::host), velk::json::field("nodeType", &NodeRequest::node_type),
                 velk::json::field("key", &NodeRequest::key), velk::json::field("enable", &NodeRequest::enable)};
};

struct Rename {
  std::string src;
  std::string dst;
  static constexpr auto kFields =
      std::tuple{velk::json::field("src", &Rename::src), velk::json::field("dst", &Rename::dst)};
};

struct Account {
  std::string account;
  std::string password;
  std::string server_address;
  static constexpr auto kFields =
      std::tuple{velk::json::field("account", &Account::account), velk::json::field("password", &Account::password),
                 velk::json::field("server_address", &Account::server_address)};
};

struct DownloadUrlRequest {
  std::int64_t id = 0;
  std::string download_type;
  static constexpr auto kFields = std::tuple{velk::json::field("id", &DownloadUrlRequest::id),
                                             velk::json::field("download_type", &DownloadUrlRequest::download_type)};
};

// Written only by the SIGINT and SIGTERM handlers and polled by the wait loop at the end of main.
volatile sig_atomic_t stop = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::mutex mutex;
  std::string stored_account;  // the enciphered record, as velk sent it
  std::map<std::string, Node> nodes;

  Peer local(velk::test::kLocalPort);
  Peer auth(velk::test::kAuthPort);
  Peer model(velk::test::kModelPort);

  local.On(
      "GET", kEndpointPath,
      Reply::Envelope(200, R"({"auth_endpoint":")" + velk::test::LoopbackUrl(velk::test::kAuthPort) +
                               R"(","model_endpoint":")" + velk::test::LoopbackUrl(velk::test::kModelPort) + R"("})"));
  // Keeps the body verbatim, still enciphered; since an empty record reads as absent, posting an
  // empty body acts like the DELETE below.
  local.On("POST", kAccountPath, [&](const SeenRequest& r) {
    std::lock_guard lock(mutex);
    stored_account = r.body;
    return Reply::Envelope(200);
  });
  local.On("GET", kAccountPath, [&](const SeenRequest&) {
    std::lock_guard lock(mutex);
    if (stored_account.empty()) return Reply::Envelope(404, "", "no account");
    return Reply::Envelope(200, stored_account);
  });
  local.On("DELETE", kAccountPath, [&](const SeenRequest&) {
    std::lock_guard lock(mutex);
    stored_account.clear();
    return Reply::Envelope(200);
  });
  local.On("POST", kRenamePath, [&](const SeenRequest& r) {
    auto req = velk::json::Decode<Rename>(r.body);
    if (!req) return Reply::Envelope(400, "", "bad request");
    // relative_path drops the root of the requested destination, so an absolute "/models/a.bin"
    // lands at ROOT/models/a.bin.
    std::filesystem::path dst = root / std::filesystem::path(req->dst).relative_path();
    std::error_code ec;
    std::filesystem::create_directories(dst.parent_path(), ec);
    // The source is copied, not moved, and stays where it was; a failed copy is answered as a bare
    // JSON reply with code 500 instead of an envelope.
    std::filesystem::copy_file(req->src, dst, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return Reply::Json("{\"code\":500}", 500);
    std::printf("[demo local service] moved %s to %s\n", req->src.c_str(), dst.c_str());
    std::fflush(stdout);
    return Reply::Envelope(200);
  });
  // Registers a POST route that decodes a NodeRequest, answers 400 when decoding fails, and
  // otherwise runs apply under mutex; apply is captured by copy because the route outlives this
  // call.
  auto node_op = [&](const std::string& path, auto apply) {
    local.On("POST", path, [&, apply](const SeenRequest& r) {
      auto req = velk::json::Decode<NodeRequest>(r.body);
      if (!req) return Reply::Envelope(400, "", "bad request");
      std::lock_guard lock(mutex);
      return apply(*req);
    });
  };
  node_op(kNodeRegisterPath, [&](const NodeRequest& req) {
    nodes[req.host] = Node{req.host + "/ws?type=" + std::to_string(req.node_type), true, true};
    return Reply::Envelope(200);
  });
  node_op(kNodeRemovePath, [&](const NodeRequest&) {
    // Drops every node, whatever host the request names.
    nodes.clear();
    return Reply::Envelope(200);
  });
  node_op(kNodeReconnectPath, [&](const NodeRequest&) {
    for (auto& [_, n] : nodes) n.connect = true;
    return Reply::Envelope(200);
  });
  node_op(kNodeRefreshEnablePath, [&](const NodeRequest& req) {
    for (auto& [_, n] : nodes) n.enable = req.enable == "true";
    return Reply::Envelope(200);
  });
  // Nodes come out in the order of the map, sorted by host.
  local.On("POST", kNodeListPath, [&](const SeenRequest&) {
    std::lock_guard lock(mutex);
    std::string list;
    for (const auto& [_, n] : nodes) {
      if (!list.empty()) list += ",";
      list += "{\"endpoint\":" + Quoted(n.endpoint) + ",\"connect\":" + (n.connect ? "true" : "false") +
              ",\"enable\":" + (n.enable ? "true" : "false") + "}";
    }
    return Reply::Envelope(200, "[" + list + "]");
  });

  auth.On("POST", kLoginPath, [&](const SeenRequest& r) {
    auto req = velk::json::Decode<Account>(r.body);
    // The client must send the password as its MD5 hex digest; a bad body, a failed digest and any
    // mismatch all get the same 401 reply.
    auto digest = velk::Md5Hex(kDemoPassword);
    if (req && digest && req->account == kDemoUser && req->password == *digest) {
      return Reply::Envelope(200, std::string("{\"access_token\":\"") + kDemoToken + "\",\"refresh_token\":\"r\"}");
    }
    return Reply::Json(
        R"({"code":401,"message":"{\"zh\":\"用户名或密码错误\",\"en\":\"Incorrect username or password\"}"})");
  });

  model.On("GET", kModelListPath, [&](const SeenRequest& r) {
    return Reply::Envelope(200, CatalogueJson(QueryValue(r.query, "model_name")));
  });
  model.On("POST", kDownloadUrlPath, [&](const SeenRequest& r) {
    // The token is checked before the body is decoded, so an unauthorized request never reaches
    // FileFor.
    if (r.Header("Authorization") != std::string("Bearer ") + kDemoToken) {
      return Reply::Json(R"({"code":401,"message":"{\"zh\":\"未授权\",\"en\":\"Unauthorized\"}"})");
    }
    auto req = velk::json::Decode<DownloadUrlRequest>(r.body);
    std::string path = req ? FileFor(static_cast<int>(req->id)) : "";
    if (path.empty()) return Reply::Envelope(200);
    return Reply::Envelope(200, Quoted(path));
  });
  // The reply is built once for each build and copied into its handler, which returns a fresh copy
  // on each request.
  for (const auto& m : kCatalogue) {
    for (const auto& b : m.builds) {
      Reply file;
      file.content_type = "application/octet-stream";
      file.body = std::string(kModelBytes, '\x5a');
      model.On("GET", FileFor(b.id), [file](const SeenRequest&) {
        // Slow enough for the progress line to be seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return file;
      });
    }
  }

  // The handlers only set stop; the loop below checks it every 50 ms and returns from main once it
  // is set.
  signal(SIGINT, [](int) { stop = 1; });
  signal(SIGTERM, [](int) { stop = 1; });
  // Printed and flushed only after every route is registered, so a reader who sees this line knows
  // all routes are in place.
  std::printf("demo peers listening: local 127.0.0.1:%d, auth 127.0.0.1:%d, model 127.0.0.1:%d\n",
              velk::test::kLocalPort, velk::test::kAuthPort, velk::test::kModelPort);
  std::fflush(stdout);
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
