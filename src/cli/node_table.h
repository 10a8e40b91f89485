#pragma once

#include <string>
#include <vector>

#include "models/node.h"

namespace velk::cli {

// The integration list as an ASCII table: one column per field of
// NodeIntegrateInfo, titled by its key; booleans as true/false.
std::string RenderNodeTable(const std::vector<NodeIntegrateInfo>& list);

}  // namespace velk::cli
