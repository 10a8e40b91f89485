/*
 * Calls RenderNodeTable directly with endpoint, connect and enable rows and compares the whole
 * string. Each column starts at its title's width and grows to the longest cell's byte length,
 * cells get one blank on each side, and padding counts display length. Booleans print as true or
 * false. Unlike the list command's output, the rendered table has no trailing blank line.
 */
#include "cli/node_table.h"

#include <gtest/gtest.h>

namespace velk::cli {
namespace {

TEST(NodeTable, ShortEndpointsKeepTheTitleWidths) {
  EXPECT_EQ(RenderNodeTable({{"10.0.0.1", true, false}, {"", false, true}}), "+----------+---------+--------+\n"
                                                                             "| endpoint | connect | enable |\n"
                                                                             "+----------+---------+--------+\n"
                                                                             "| 10.0.0.1 | true    | false  |\n"
                                                                             "|          | false   | true   |\n"
                                                                             "+----------+---------+--------+\n");
}

// The 20-byte endpoint widens its column to 20, giving a border of 22 dashes. "a" gets 20 - 1 + 1
// = 20 blanks after it, while the connect and enable columns keep their title widths.
TEST(NodeTable, ALongEndpointWidensItsColumn) {
  EXPECT_EQ(RenderNodeTable({{"ws://10.0.0.1:8080/x", false, false}, {"a", true, true}}),
            "+----------------------+---------+--------+\n"
            "| endpoint             | connect | enable |\n"
            "+----------------------+---------+--------+\n"
            "| ws://10.0.0.1:8080/x | false   | false  |\n"
            "| a                    | true    | true   |\n"
            "+----------------------+---------+--------+\n");
}

TEST(NodeTable, WideCharactersArePaddedByDisplayLength) {
  // Six bytes, display length four: the column is 8 wide (its title), the
  // cell gets 8 - 4 + 1 blanks after it.
  EXPECT_EQ(RenderNodeTable({{"节点", true, true}}), "+----------+---------+--------+\n"
                                                     "| endpoint | connect | enable |\n"
                                                     "+----------+---------+--------+\n"
                                                     "| 节点     | true    | true   |\n"
                                                     "+----------+---------+--------+\n");
  // Twelve bytes widen the column to 12; display length 8 leaves 5 blanks.
  EXPECT_EQ(RenderNodeTable({{"节点节点", false, true}}), "+--------------+---------+--------+\n"
                                                          "| endpoint     | connect | enable |\n"
                                                          "+--------------+---------+--------+\n"
                                                          "| 节点节点     | false   | true   |\n"
                                                          "+--------------+---------+--------+\n");
}

}  // namespace
}  // namespace velk::cli
