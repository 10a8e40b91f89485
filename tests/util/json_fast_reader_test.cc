/*
 * Tests detail::ReadFast, a quick reader that sends nlohmann SAX events and declines any text it
 * does not handle. ExpectSameEvents checks that whenever the quick reader takes a text, the
 * library's sax_parse takes it too and logs exactly the same events through a Recorder. Fixed
 * tables cover well-formed and faulty texts, and 20000 mutated copies of a seed document check the
 * same rule on random input. A last test checks that Parse and ParseEvents mend bad escapes and
 * bytes at every alignment.
 */
#include "util/json_fast_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace velk::json {
namespace {

// Writes down every event, so that two readings compare whole.
class Recorder final : public nlohmann::json_sax<Value> {
 public:
  // One line per event; strings and keys carry their length, so a newline inside a text cannot
  // make two logs look alike.
  std::string log;
  bool null() override { return Add("null"); }
  bool boolean(bool v) override { return Add(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return Add("i" + std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Add("u" + std::to_string(v)); }
  bool number_float(number_float_t v, const string_t&) override {
    char text[64];
    // %a writes the double's exact binary value, so any rounding difference between the readers
    // shows up.
    std::snprintf(text, sizeof text, "f%a", v);
    return Add(text);
  }
  bool string(string_t& v) override { return Add("s" + std::to_string(v.size()) + ":" + v); }
  bool binary(binary_t&) override { return Add("binary"); }
  // The size hint is logged as well, so the two readers must pass the same hint.
  bool start_object(std::size_t n) override { return Add("{" + std::to_string(n)); }
  bool key(string_t& v) override { return Add("k" + std::to_string(v.size()) + ":" + v); }
  bool end_object() override { return Add("}"); }
  bool start_array(std::size_t n) override { return Add("[" + std::to_string(n)); }
  bool end_array() override { return Add("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return Add("error");
  }

 private:
  bool Add(const std::string& event) {
    log += event;
    log += '\n';
    return true;
  }
};

// Only the two-byte sequence the mangling inserts counts as valid here.
bool ValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) continue;
    if (text.compare(i, 2, "\xC3\xA9") != 0) return false;
    ++i;
  }
  return true;
}

// Whenever the quick reader takes a text, the library's parser must take it
// too and give the same events.
bool ExpectSameEvents(const std::string& text, bool quick_expected) {
  Recorder quick;
  // When quick_expected is false, a text the quick reader declines just counts as not taken.
  bool taken = detail::ReadFast(text, quick);
  if (quick_expected) {
    EXPECT_TRUE(taken) << text;
  }
  if (!taken) return false;
  Recorder library;
  EXPECT_TRUE(Value::sax_parse(text, &library)) << text;
  EXPECT_EQ(quick.log, library.log) << text;
  return true;
}

TEST(ReadFast, GivesTheLibrarysEventsForWellFormedText) {
  for (const std::string text : {
           "null", "true", "false", "0", "-0", "7", "-7", "1.5", "-1.5e3", "1E+2", "1e-2", "0.0", "10.0", "2e2",
           "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
           "9223372036854775807", "9223372036854775808", "123456789012345678901234567890", "4.9e-324",
           "1.7976931348623157e308", "0.1", "3.141592653589793238462643383279",
           "\"\"", "\"plain\"", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\u0000\\u001f\\u00e9\\u20AC\\uFFFF\"",
           "\"\\ud83d\\ude00\"", "\"\\uD83D\\uDE00x\"", "\"caf\xC3\xA9 \xE6\xA8\xA1 \xF0\x9F\x98\x80\"",
           "{}", "[]", "{\"a\":1}", "[1,2,3]", " \t\r\n{ \"a\" : [ 1 , { } , [ ] , \"x\" ] , \"b\" : null } \n",
           "{\"a\":1,\"a\":2,\"A\":3}", "[[[[[[[[[[]]]]]]]]]]", "{\"\":\"\"}", "[{\"k\":[{\"k\":[]}]}]",
       }) {
    ExpectSameEvents(text, true);
  }
}

TEST(ReadFast, LeavesFaultyOrUnusualTextToTheLibrary) {
  for (const std::string text : {
           "", " ", "nul", "tru", "True", "01", "-", "+1", "1.", ".5", "1e", "1e+", "--1", "0x10", "1x", "truex",
           "\"open", "\"a\nb\"", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
           "{", "[", "}", "]", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "[1,]", "[1 2]", "{1:2}", "{\"a\":1 \"b\":2}",
           "[1]]", "{}{}", "1 2", "// c\n1", "/* c */ 1", "\xEF\xBB\xBF{}", "1e400", "-1e400", "1e-400", "NaN",
           "[1}", "{\"a\":[}", "\"a\" x",
       }) {
    Recorder quick;
    EXPECT_FALSE(detail::ReadFast(text, quick)) << text;
  }
}

TEST(ReadFast, NeverTakesMoreThanTheLibraryOnMangledText) {
  const std::string seed =
      R"({"code":200,"msg":"","data":{"pages":1,"total":2,"models":[{"id":1,"model_name":"Yolo\u00e9 \ud83d\ude00",)"
      R"("developing":false,"performance_reference_info":[{"download_count":null,"soc_name":"Qualcomm QCS8550",)"
      R"("view_count":-12,"x":[1.5e3,-0,0.25,true]}],"is_llm":true}]}})";
  const std::string alphabet = "{}[]\",:\\ -+.eE0123456789tfnulrsa\t\n\x01";
  // A fixed seed makes every run mutate the same texts.
  std::mt19937 random(7);
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = seed;
    // Each round makes one to three edits, chosen evenly from erase, insert and overwrite.
    int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text.erase(at, 1); break;
        case 1:
          // One insert in eight adds the two-byte é, so raw non-ASCII text is covered as well.
          if (random() % 8 == 0) {
            text.insert(at, "\xC3\xA9");
          } else {
            text.insert(at, 1, alphabet[random() % alphabet.size()]);
          }
          break;
        default: text[at] = alphabet[random() % alphabet.size()];
      }
    }
    // The reader is only ever handed mended text: valid UTF-8.
    if (!ValidUtf8(text)) continue;
    taken += ExpectSameEvents(text, false) ? 1 : 0;
    // Stops at the first failing text so that one fault does not produce thousands of reports.
    if (::testing::Test::HasFailure()) break;
  }
  // Enough of the mangled texts are still JSON for the comparison to bite.
  EXPECT_GT(taken, 2000);
}

}  // namespace
}  // namespace velk::json

namespace velk::json {
namespace {

// Mending looks at escapes only inside texts, wherever the 8-byte steps of
// its scan happen to fall.
TEST(ReadFast, TextsAreMendedWhereverTheyStand) {
  for (int pad = 0; pad < 17; ++pad) {
    for (int lead = 0; lead < 9; ++lead) {
      std::string text = "[\"" + std::string(lead, 'a') + "\",\"\\\"\",\"" + std::string(pad, 'b') +
                         "\\ud800\",\"\xff\",\"\\ud83d\\ude00\"]";
      auto value = Parse(text);
      ASSERT_TRUE(value) << text;
      EXPECT_EQ((*value)[2], std::string(pad, 'b') + "\xEF\xBF\xBD") << text;
      EXPECT_EQ((*value)[3], "\xEF\xBF\xBD") << text;
      EXPECT_EQ((*value)[4], "\xF0\x9F\x98\x80") << text;
      Recorder events;
      // Each time ParseEvents asks the callable for a handler, events is reset to an empty
      // Recorder, so the log holds only the latest reading.
      EXPECT_TRUE(ParseEvents(text, [&]() -> nlohmann::json_sax<Value>& { return events = Recorder{}; }));
      // The mended third string is pad b's plus the three-byte U+FFFD, so its length is pad + 3:
      // pad 2 gives "s5:bb" followed by the replacement.
      EXPECT_NE(events.log.find("s" + std::to_string(pad + 3) + ":" + std::string(pad, 'b') + "\xEF\xBF\xBD\n"),
                std::string::npos)
          << events.log;
    }
  }
}

}  // namespace
}  // namespace velk::json
