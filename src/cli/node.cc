// The node command: one node-integration action per run.
#include <cstdlib>
#include <string>

#include "cli/node_table.h"
#include "cli/output.h"
#include "cli/root.h"
#include "service/node.h"

namespace velk::root {

NodeFlags nodeFlags;

namespace {

cli::Command nodeCmd = [] {
  cli::Command c;
  c.use = "node";
  c.short_desc = "Norvex model management node operation";
  c.run = [](cli::Command&, const std::vector<std::string>&) {
    operation();
    return 0;
  };
  return c;
}();

}  // namespace

void InitNode() {
  rootCmd.AddCommand(&nodeCmd);
  auto& f = nodeCmd.flags;
  f.String(&nodeFlags.Host, "host", 'u', "", "KOBU or QEL host");
  f.String(&nodeFlags.Key, "key", 'k', "", "KOBU or QEL norvex key");
  f.Int(&nodeFlags.Type, "type", 't', 1, "KOBU or QEL node type");
  f.Bool(&nodeFlags.Delete, "delete", 'd', false, "delete integration node");
  f.Bool(&nodeFlags.Reconnect, "reconnect", 'r', false, "reconnect KOBU or QEL");
  f.Bool(&nodeFlags.Enable, "enable", 'e', false, "enable KOBU or QEL integration");
  f.Bool(&nodeFlags.Disable, "disable", 'n', false, "disable KOBU or QEL integration");
  f.Bool(&nodeFlags.List, "list", 'l', false, "show integration list");
}

namespace {

[[noreturn]] void Finish(const std::string& text, int status) {
  cli::Write(stdout, text);
  std::exit(status);
}

// A change action prints nothing on success and its error's text otherwise.
[[noreturn]] void FinishAction(const Status& status) {
  if (!status) Finish(status.error().text + "\n", 1);
  Finish("", 0);
}

}  // namespace

// The first matching action wins, whatever else is set.
void operation() {
  NodeRequest request{.Host = nodeFlags.Host, .NodeType = nodeFlags.Type, .Key = nodeFlags.Key, .Enable = ""};

  if (nodeFlags.Enable || nodeFlags.Disable) {
    request.Enable = nodeFlags.Enable ? "true" : "false";
    FinishAction(NodeService.RefreshEnable(request));
  }
  if (nodeFlags.List) {
    auto list = NodeService.ShowList();
    if (!list) Finish(list.error().text + "\n", 1);
    if (list->empty()) Finish("no information\n", 0);
    Finish(RenderNodeTable(*list) + "\n", 0);
  }
  if (nodeFlags.Delete) FinishAction(NodeService.DelNode(request));
  if (nodeFlags.Reconnect) FinishAction(NodeService.ReconnectNode(request));

  if (request.Key.empty()) Finish("key is required\n", 1);
  if (request.Host.empty()) Finish("host is required\n", 1);
  if (auto status = NodeService.AddWsNode(request); !status) Finish(status.error().text + "\n", 1);
  cli::Write(stdout, "register successfully.\n");
}

}  // namespace velk::root
