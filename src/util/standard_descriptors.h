// Standard input, output and error that the program was started without.
#pragma once

namespace velk {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, so that
// no descriptor opened later (a connection, the HTTP library's own) takes its
// number and gets what is printed, or is read as input.
void OpenClosedStandardDescriptors();

}  // namespace velk
