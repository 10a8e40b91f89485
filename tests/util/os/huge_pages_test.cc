/*
 * Checks that LargeAnonymousMappings lists the start addresses of anonymous mappings at least the
 * given size, so that a mapping made after one call is missing from that call's list and present
 * in a later one. The huge-page advice calls must leave the memory readable and writable as
 * before. Under the emulator named by VELK_TEST_EMULATOR, the test is skipped if the mapping does
 * not show up.
 */
#include "util/os/huge_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

namespace velk {
namespace {

// Compares start addresses as integers, since the lists hold uintptr_t values.
bool Has(const std::vector<std::uintptr_t>& starts, const void* at) {
  return std::find(starts.begin(), starts.end(), reinterpret_cast<std::uintptr_t>(at)) != starts.end();
}

TEST(HugePages, ANewLargeMappingIsToldApartFromTheOnesBefore) {
  // 16 MiB, large enough to stand apart from ordinary small mappings.
  constexpr std::size_t kSize = 16 << 20;
  const auto before = LargeAnonymousMappings(kSize);
  void* fresh = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(fresh, MAP_FAILED);
  EXPECT_FALSE(Has(before, fresh));
  const auto after = LargeAnonymousMappings(kSize);
  if (!Has(after, fresh) && std::getenv("VELK_TEST_EMULATOR")) {
    munmap(fresh, kSize);
    GTEST_SKIP() << "the emulator's /proc/self/maps does not show the guest's mappings one by one";
  }
  EXPECT_TRUE(Has(after, fresh));
  // With a threshold of 32 MiB, the 16 MiB mapping must be left out, which shows the size acts as
  // a minimum.
  EXPECT_FALSE(Has(LargeAnonymousMappings(2 * kSize), fresh)) << "smaller than asked for";
  // A hint only: the memory reads and writes as before.
  AdviseHugePagesForNewMappings(before, kSize);
  // The advice is given from an unaligned address one byte into the mapping, and the write below
  // must still work.
  AdviseHugePages(static_cast<char*>(fresh) + 1, kSize - 1);
  static_cast<char*>(fresh)[kSize - 1] = 7;
  EXPECT_EQ(static_cast<char*>(fresh)[kSize - 1], 7);
  munmap(fresh, kSize);
}

}  // namespace
}  // namespace velk
