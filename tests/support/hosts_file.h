// Test names that resolve, through the system's own resolver, to addresses a
// test chooses.
#pragma once

#include <string>

namespace velk::test {

// Makes this test process, and every thread and program it starts from now
// on, read host names from `hosts_path` instead of /etc/hosts: a private
// mount namespace with the file over the system's. Needs root, and a call
// before the first thread (one started earlier keeps the system's file);
// false when that cannot be had.
bool HostsOnlyInThisProcess(const std::string& hosts_path);

}  // namespace velk::test
