// Huge-page hints for large fresh buffers: faulting them in a small page at
// a time costs more than filling them. Mere hints; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velk {

// Below this a buffer is not worth the hint.
inline constexpr std::size_t kHugePagesFromBytes = 8 << 20;

// Asks for huge pages over the whole pages inside [data, data + size).
void AdviseHugePages(const void* data, std::size_t size);

// The start addresses of the anonymous writable mappings of at least
// min_bytes, for telling which ones an allocation made.
std::vector<std::uintptr_t> LargeAnonymousMappings(std::size_t min_bytes);

// Asks for huge pages over the large anonymous mappings that are not among
// `before`: those made since it was taken.
void AdviseHugePagesForNewMappings(const std::vector<std::uintptr_t>& before, std::size_t min_bytes);

}  // namespace velk
