// Standard input, output and error that the program was started without.
#pragma once

namespace velk {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, so that
// no descriptor opened later (a connection, the HTTP library's own) takes its
// number and gets what is printed, or is read as input. It is opened the
// wrong way round for the descriptor's use, so that using it still fails as
// on a closed one (EBADF): a write to 1 or 2 fails and the run is told of it
// like any failed output, and a read of 0 fails.
void OpenClosedStandardDescriptors();

}  // namespace velk
