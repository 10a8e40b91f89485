/*
 * Writes through to the byte writer and counts on the tracker only the bytes of successful writes.
 */
#include "service/progress_writer.h"

namespace velk {

WriteOutcome ProgressWriter::Write(std::string_view bytes) {
  WriteOutcome out = writer.Write(bytes);
  if (!out.error) tracker.Add(static_cast<std::int64_t>(out.count));
  return out;
}

}  // namespace velk
