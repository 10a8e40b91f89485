/*
 * Gives the kernel huge-page hints for large, freshly made anonymous memory. A caller records the
 * starts of the big writable anonymous regions listed in /proc/self/maps, makes its allocation,
 * and then advises only the regions whose start is new. AdviseHugePages shrinks a range inward to
 * whole pages, since madvise takes page-aligned ranges. Every failure is ignored.
 */
#include "util/os/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace velk {
namespace {

struct Mapping {
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
};

template <typename Visit>
void ForEachLargeAnonymousMapping(std::size_t min_bytes, Visit visit) {
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long from = 0, to = 0, offset = 0, inode = 0;
    char perms[8] = {};
    char device[16] = {};
    int name_at = 0;
    // %n records where the name column begins. A line yielding fewer than six fields is skipped.
    if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu %n", &from, &to, perms, &offset, device, &inode, &name_at) < 6) {
      continue;
    }
    // Named ones ([heap], [stack], files) and read-only ones are not ours.
    if (inode != 0 || perms[1] != 'w' || (line[name_at] != '\0' && line[name_at] != '\n')) continue;
    if (to - from >= min_bytes) visit(Mapping{from, to});
  }
  std::fclose(maps);
}

}  // namespace

void AdviseHugePages(const void* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // With 4096-byte pages, start 5000 and size 10000 give first 8192 and last 12288, so one page is
  // advised.
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + size) / page * page;
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

std::vector<std::uintptr_t> LargeAnonymousMappings(std::size_t min_bytes) {
  std::vector<std::uintptr_t> starts;
  ForEachLargeAnonymousMapping(min_bytes, [&](const Mapping& m) { starts.push_back(m.from); });
  return starts;
}

void AdviseHugePagesForNewMappings(const std::vector<std::uintptr_t>& before, std::size_t min_bytes) {
  ForEachLargeAnonymousMapping(min_bytes, [&](const Mapping& m) {
    // Regions are matched by start address alone, so one that existed before is skipped even if it
    // has grown.
    if (std::find(before.begin(), before.end(), m.from) == before.end()) {
      AdviseHugePages(reinterpret_cast<const void*>(m.from), m.to - m.from);
    }
  });
}

}  // namespace velk
