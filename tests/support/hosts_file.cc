/*
 * Moves this process into its own mount namespace and makes every mount private, so nothing
 * spreads back to the system. It then bind-mounts the given file over /etc/hosts.
 */
#include "support/hosts_file.h"

#include <sched.h>
#include <sys/mount.h>

namespace velk::test {

bool HostsOnlyInThisProcess(const std::string& hosts_path) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount(hosts_path.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace velk::test
