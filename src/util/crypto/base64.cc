#include "util/crypto/base64.h"

#include <array>
#include <cstdint>

namespace velk::base64 {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kInvalid = -1;

constexpr std::array<int, 256> MakeReverse() {
  std::array<int, 256> table{};
  for (int& v : table) v = kInvalid;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}

constexpr std::array<int, 256> kReverse = MakeReverse();

}  // namespace

std::string Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                      static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += '=';
  }
  return out;
}

Result<std::string> Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;  // the 6-bit values of the current group
  int filled = 0;           // characters of the current group seen so far
  int pads = 0;             // "=" seen; once non-zero, only "=" may finish the group
  bool ended = false;       // the padded last group is complete
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') continue;
    if (ended) return Fail("illegal base64 data: text after padding at offset " + std::to_string(i));
    if (c == '=') {
      // Padding may only fill the third and fourth, or the fourth, place of a group.
      if (filled < 2) return Fail("illegal base64 data: misplaced padding at offset " + std::to_string(i));
      ++pads;
      ++filled;
      if (filled == 4) ended = true;
      continue;
    }
    int v = kReverse[c];
    if (v == kInvalid || pads > 0) return Fail("illegal base64 data at offset " + std::to_string(i));
    group = group << 6 | static_cast<std::uint32_t>(v);
    if (++filled == 4) {
      out += static_cast<char>(group >> 16 & 0xff);
      out += static_cast<char>(group >> 8 & 0xff);
      out += static_cast<char>(group & 0xff);
      group = 0;
      filled = 0;
    }
  }
  if (filled != 0 && !ended) return Fail("illegal base64 data: incomplete last group");
  if (ended) {
    // Two or one data bytes remain in the 2 or 3 characters before the padding.
    int chars = 4 - pads;
    group <<= 6 * pads;
    out += static_cast<char>(group >> 16 & 0xff);
    if (chars == 3) out += static_cast<char>(group >> 8 & 0xff);
  }
  return out;
}

}  // namespace velk::base64
