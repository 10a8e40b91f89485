/*
 * Walks well-formed JSON with its own stack of open containers, not recursion, and raises on the
 * handler the same start, key, value and end events the library's event parser would. Run switches
 * between two states: a value is due, or a value has ended and a comma, a close or the end of the
 * text must follow. Keys and string values are gathered into one reused buffer. Numbers go out as
 * integers when whole and within 64 bits, and as doubles otherwise. Any false, from the grammar or
 * from the handler, stops the walk at once.
 */
#include "util/json_fast_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "util/utf8.h"

namespace velk::json::detail {
namespace {

// Passed as the size to every start event, since members are never counted ahead.
constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);  // what the parser says of a container's size

class Reader {
 public:
  Reader(std::string_view text, nlohmann::json_sax<Value>& sax) : t_(text), sax_(sax) {}

  bool Run() {
    // The parser skips a byte-order mark; leave that to it.
    if (t_.starts_with("\xEF\xBB\xBF")) return false;
    std::vector<char> open;  // '{' or '[' for each container being read
    SkipSpace();
    // A container with members goes straight back to read its first value; a scalar or an empty
    // container falls through to the loop that expects what follows a value.
    for (;;) {
      // A value is due here.
      if (i_ >= t_.size()) return false;
      char c = t_[i_];
      if (c == '{' || c == '[') {
        ++i_;
        SkipSpace();
        if (c == '{') {
          if (!sax_.start_object(kUnknownSize)) return false;
          if (Peek('}')) {
            ++i_;
            if (!sax_.end_object()) return false;
          } else {
            open.push_back('{');
            // For an object, the first key and its colon are read now, so the next pass finds the
            // value.
            if (!Key()) return false;
            continue;
          }
        } else {
          if (!sax_.start_array(kUnknownSize)) return false;
          if (Peek(']')) {
            ++i_;
            if (!sax_.end_array()) return false;
          } else {
            open.push_back('[');
            continue;
          }
        }
      } else if (!Scalar()) {
        return false;
      }
      // After a value: a separator, a close, or the end.
      for (;;) {
        SkipSpace();
        // With no container open the top-level value is complete, and only trailing space may
        // follow: "{} x" fails.
        if (open.empty()) return i_ == t_.size();
        if (i_ >= t_.size()) return false;
        char d = t_[i_++];
        if (d == ',') {
          SkipSpace();
          // After a comma, an object reads its next key first, while a list goes straight to its
          // value. A trailing comma therefore fails on the next step: "[1,]" at ']' in Scalar,
          // "{"a":1,}" in Key.
          if (open.back() == '{' && !Key()) return false;
          break;
        }
        // A close must match the innermost open container, so "[1}" fails. After a close the loop
        // runs again, because another separator or close may follow.
        if (d == '}' && open.back() == '{') {
          open.pop_back();
          if (!sax_.end_object()) return false;
        } else if (d == ']' && open.back() == '[') {
          open.pop_back();
          if (!sax_.end_array()) return false;
        } else {
          return false;
        }
      }
    }
  }

 private:
  bool Peek(char c) const { return i_ < t_.size() && t_[i_] == c; }

  void SkipSpace() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
  }

  // A key, its colon, and the space before its value.
  bool Key() {
    // Keys and string values share buf_, and the handler gets it by reference before the next
    // String overwrites it.
    if (!Peek('"') || !String(buf_)) return false;
    SkipSpace();
    if (!Peek(':')) return false;
    ++i_;
    SkipSpace();
    return sax_.key(buf_);
  }

  bool Scalar() {
    // Run has already checked that i_ is inside the text.
    char c = t_[i_];
    if (c == '"') {
      if (!String(buf_)) return false;
      return sax_.string(buf_);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    // Literals are matched by prefix only: "truefalse" reads true, then fails where a separator or
    // the end is due.
    if (t_.substr(i_).starts_with("true")) {
      i_ += 4;
      return sax_.boolean(true);
    }
    if (t_.substr(i_).starts_with("false")) {
      i_ += 5;
      return sax_.boolean(false);
    }
    if (t_.substr(i_).starts_with("null")) {
      i_ += 4;
      return sax_.null();
    }
    return false;
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads exactly four hex digits and moves past them only on success; "00e9" gives 0xE9.
  bool Unit(unsigned& unit) {
    if (i_ + 4 > t_.size()) return false;
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      int h = Hex(t_[i_ + k]);
      if (h < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(h);
    }
    i_ += 4;
    return true;
  }


  // A string from its opening quote on, escapes resolved.
  bool String(std::string& out) {
    out.clear();
    ++i_;
    for (;;) {
      // Each round copies one plain stretch in a single append: SkipPlain jumps eight bytes at a
      // time, then the byte loop reaches the exact quote, backslash or control byte.
      std::size_t start = i_;
      SkipPlain();
      while (i_ < t_.size()) {
        unsigned char c = static_cast<unsigned char>(t_[i_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++i_;
      }
      out.append(t_.data() + start, i_ - start);
      if (i_ >= t_.size()) return false;
      char c = t_[i_++];
      if (c == '"') return true;
      if (c != '\\' || i_ >= t_.size()) return false;  // a raw control character
      char e = t_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned unit = 0;
          if (!Unit(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (!t_.substr(i_).starts_with("\\u")) return false;
            i_ += 2;
            if (!Unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          utf8::Append(out, unit);
          break;
        }
        default: return false;
      }
    }
  }

  // Eight bytes at a time over string text that needs no look: no quote,
  // backslash or control character. Stops at or before the first such byte.
  void SkipPlain() {
    // The words come in through memcpy, so no alignment is needed. A hit anywhere in a word stops
    // the scan at that word's start, and String's byte loop then finds the exact byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // Nonzero when some byte of w is below n (or, only then, spuriously more).
    auto below = [](std::uint64_t w, unsigned char n) { return (w - kOnes * n) & ~w & kHighs; };
    auto equal = [&](std::uint64_t w, unsigned char b) { return below(w ^ (kOnes * b), 1); };
    for (; i_ + 8 <= t_.size(); i_ += 8) {
      std::uint64_t w;
      std::memcpy(&w, t_.data() + i_, 8);
      if (below(w, 0x20) | equal(w, '"') | equal(w, '\\')) return;
    }
  }

  bool Digits() {
    std::size_t start = i_;
    while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
    return i_ > start;
  }

  // The grammar of JSON numbers, then the parser's choice of kind: a whole
  // number that fits 64 bits stays an integer (signed when negative), any
  // other a double.
  bool Number() {
    std::size_t start = i_;
    bool negative = Peek('-');
    if (negative) ++i_;
    if (Peek('0')) {
      ++i_;
    } else if (!Digits()) {
      return false;
    }
    // A fraction or an exponent clears whole, so 1.0 and 1e2 become doubles even though their
    // values are whole.
    bool whole = true;
    if (Peek('.')) {
      ++i_;
      if (!Digits()) return false;
      whole = false;
    }
    if (Peek('e') || Peek('E')) {
      ++i_;
      if (Peek('+') || Peek('-')) ++i_;
      if (!Digits()) return false;
      whole = false;
    }
    const char* first = t_.data() + start;
    const char* last = t_.data() + i_;
    if (whole) {
      std::uint64_t magnitude = 0;
      bool fits = true;
      for (const char* p = first + (negative ? 1 : 0); p < last && fits; ++p) {
        unsigned digit = static_cast<unsigned>(*p - '0');
        // Keeps magnitude * 10 + digit within UINT64_MAX: 18446744073709551615 fits,
        // 18446744073709551616 goes to the double path.
        if (magnitude > (UINT64_MAX - digit) / 10) fits = false;
        magnitude = magnitude * 10 + digit;
      }
      if (fits && !negative) return sax_.number_unsigned(magnitude);
      // A negative magnitude up to 2^63 fits in int64. 2^63 itself is written as INT64_MIN,
      // because negating it as int64 would overflow; -9223372036854775809 becomes a double.
      if (fits && magnitude <= (std::uint64_t{1} << 63)) {
        return sax_.number_integer(magnitude == (std::uint64_t{1} << 63) ? INT64_MIN
                                                                          : -static_cast<std::int64_t>(magnitude));
      }
    }
    double value = 0;
    // Outside the range of a double, such as 1e400, from_chars reports an error and the text is
    // given up.
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || !std::isfinite(value)) return false;
    std::string token(first, last);
    return sax_.number_float(value, token);
  }

  std::string_view t_;
  std::size_t i_ = 0;
  nlohmann::json_sax<Value>& sax_;
  // Reused for every key and string, so its capacity carries over between them.
  std::string buf_;
};

}  // namespace

// Each call starts a fresh Reader at position 0.
bool ReadFast(std::string_view text, nlohmann::json_sax<Value>& sax) { return Reader(text, sax).Run(); }

}  // namespace velk::json::detail
