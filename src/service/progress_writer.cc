#include "service/progress_writer.h"

namespace velk {

WriteOutcome progressWriter::Write(std::string_view bytes) {
  WriteOutcome out = Writer.Write(bytes);
  if (!out.error) Tracker.Add(static_cast<std::int64_t>(out.count));
  return out;
}

}  // namespace velk
