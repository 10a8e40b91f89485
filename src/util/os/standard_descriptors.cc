#include "util/os/standard_descriptors.h"

#include <fcntl.h>

#include <cerrno>

namespace velk {

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The ones below are open, so this is the lowest free number: fd itself.
    if (open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY) < 0) return;
  }
}

}  // namespace velk
