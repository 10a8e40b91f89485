// The node command: one node-integration action per run.
#include "cli/root.h"

namespace velk::root {

NodeFlags nodeFlags;

namespace {

cli::Command nodeCmd = [] {
  cli::Command c;
  c.use = "node";
  c.short_desc = "Norvex model management node operation";
  c.run = [](cli::Command&, const std::vector<std::string>&) { operation(); };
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

void operation() {
  // Filled in by the change that adds the node client.
}

}  // namespace velk::root
