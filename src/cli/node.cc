// The node command: one node-integration action per run.
#include <cstdio>
#include <string>

#include "cli/node_table.h"
#include "cli/output.h"
#include "cli/root.h"
#include "service/services.h"
#include "util/text/terminal_text.h"

namespace velk::cli {

std::unique_ptr<Command> NewNodeCommand() {
  auto c = std::make_unique<Command>();
  c->use = "node";
  c->short_desc = "Norvex model management node operation";
  // The options record is owned by the command and filled by the parser; the run lambda keeps a
  // reference to it, so the handler sees the parsed values.
  auto& options = c->MakeOptions<NodeOptions>();
  auto& f = c->flags;
  f.String(&options.host, "host", 'u', "", "KOBU or QEL host");
  f.String(&options.key, "key", 'k', "", "KOBU or QEL norvex key");
  f.Int(&options.type, "type", 't', 1, "KOBU or QEL node type");
  f.Bool(&options.delete_node, "delete", 'd', false, "delete integration node");
  f.Bool(&options.reconnect, "reconnect", 'r', false, "reconnect KOBU or QEL");
  f.Bool(&options.enable, "enable", 'e', false, "enable KOBU or QEL integration");
  f.Bool(&options.disable, "disable", 'n', false, "disable KOBU or QEL integration");
  f.Bool(&options.list, "list", 'l', false, "show integration list");
  // Streams are fetched at call time, not when the tree is built, so a run on other streams writes
  // there.
  c->run = [&options](Command&, const std::vector<std::string>&) { return RunNode(options, CurrentStreams()); };
  return c;
}

namespace {

// Writes the text as given and passes status through, so each branch can return in one line.
int Report(std::FILE* out, const std::string& text, int status) {
  Write(out, text);
  return status;
}

// An error's text may come from a reply.
int ReportError(std::FILE* out, const Error& error) { return Report(out, ShownOn(out, error.text) + "\n", 1); }

// A change action prints nothing on success and its error's text otherwise.
int ReportAction(std::FILE* out, const Status& status) { return status ? 0 : ReportError(out, status.error()); }

}  // namespace

// The first matching action wins, whatever else is set.
int RunNode(const NodeOptions& options, const Streams& io) {
  // enable stays empty unless an enable or disable action is chosen.
  NodeRequest request{.host = options.host, .node_type = options.type, .key = options.key, .enable = ""};

  if (options.enable || options.disable) {
    // With both flags set, enable wins and the service is sent "true".
    request.enable = options.enable ? "true" : "false";
    return ReportAction(io.out, node_service.SetEnabled(request));
  }
  if (options.list) {
    auto list = node_service.List();
    if (!list) return ReportError(io.out, list.error());
    if (list->empty()) return Report(io.out, "no information\n", 0);
    // Endpoints lose their control characters only when output is a terminal; piped output keeps
    // them as received.
    if (IsTerminal(io.out)) {
      for (NodeIntegrateInfo& node : *list) node.endpoint = WithoutControls(node.endpoint);
    }
    return Report(io.out, RenderNodeTable(*list) + "\n", 0);
  }
  // Remove and Reconnect take the same request, with enable still empty.
  if (options.delete_node) return ReportAction(io.out, node_service.Remove(request));
  if (options.reconnect) return ReportAction(io.out, node_service.Reconnect(request));

  // Registration is the fallback action; key is checked first, so with neither given only "key is
  // required" is shown.
  if (request.key.empty()) return Report(io.out, "key is required\n", 1);
  if (request.host.empty()) return Report(io.out, "host is required\n", 1);
  if (auto status = node_service.Register(request); !status) return ReportError(io.out, status.error());
  return Report(io.out, "register successfully.\n", 0);
}

}  // namespace velk::cli
