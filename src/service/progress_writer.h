// The byte writer a download's body goes through: it writes to the file and
// counts what was written on the file's tracker.
#pragma once

#include <string_view>

#include "service/progress_tracker.h"
#include "util/os/file.h"

namespace velk {

struct ProgressWriter {
  ByteWriter& writer;
  progress::Tracker& tracker;

  // On a failed write the count and error are the writer's, and the tracker
  // does not move, not even by a part that was written.
  WriteOutcome Write(std::string_view bytes);
};

}  // namespace velk
