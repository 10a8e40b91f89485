/*
 * One process-wide Streams record, stdout and stderr until a run sets it.
 */
#include "cli/output.h"

namespace velk::cli {
namespace {

Streams current_streams;

}  // namespace

const Streams& CurrentStreams() { return current_streams; }

void SetCurrentStreams(const Streams& io) { current_streams = io; }

}  // namespace velk::cli
