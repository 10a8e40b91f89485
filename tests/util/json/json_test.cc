/*
 * Tests the general JSON layer. json::Encode writes the fields in kFields order and escapes
 * characters that matter in HTML and in line handling. json::Decode fills a Sample, matching keys
 * without regard to case, rejecting values of the wrong kind, letting a later duplicate win and
 * replacing bad text with U+FFFD. json::Parse is checked against json::Value::parse: it must give
 * the same value, the same key order and the same error words, and it refuses nesting past
 * kMaxDepth.
 */
#include "util/json/json.h"

#include <gtest/gtest.h>

#include "support/sample_record.h"

namespace velk {
namespace {

using test::Sample;

struct Writable {
  std::string name;
  std::int64_t count;
  bool flag;
  static constexpr auto kFields =
      std::tuple{json::field("name", &Writable::name), json::field("count", &Writable::count),
                 json::field("flag", &Writable::flag)};
};

TEST(JsonEncode, WritesEveryKeyInOrderWithSafeEscapes) {
  Sample s{"<a&b>\"\\\n\r\t\x01\xE2\x80\xA8\xff", 42, true, std::nullopt};
  EXPECT_EQ(json::Encode(Writable{s.name, s.count, s.flag}),
            R"({"name":"\u003ca\u0026b\u003e\"\\\n\r\t\u0001\u2028\ufffd","count":42,"flag":true})");
  EXPECT_EQ(json::Encode(Writable{"", 0, false}), R"({"name":"","count":0,"flag":false})");
}

TEST(JsonDecode, MatchesKeysWithoutRegardToCaseAndIgnoresUnknown) {
  auto s = json::Decode<Sample>(R"({"NAME":"x","Count":3,"other":[1,2],"flag":true,"maybe":null})");
  ASSERT_TRUE(s) << s.error().text;
  EXPECT_EQ(s->name, "x");
  EXPECT_EQ(s->count, 3);
  EXPECT_TRUE(s->flag);
  EXPECT_FALSE(s->maybe.has_value());
}

TEST(JsonDecode, RejectsWrongKindsAndTrailingText) {
  for (const char* text :
       {R"({"count":"3"})", R"({"count":1.5})", R"({"count":10.0})", R"({"count":1e3})",
        R"({"count":9223372036854775808})", R"({"name":5})", R"({"flag":1})", "[]", "{} x", "", "  ", "{"}) {
    EXPECT_FALSE(json::Decode<Sample>(text)) << text;
  }
}

TEST(JsonDecode, LaterDuplicateWinsAndNullLeavesZero) {
  // The second "name" replaces the first, and a null count leaves the field at its default of 0.
  auto s = json::Decode<Sample>(R"({"name":"a","name":"b","count":null})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "b");
  EXPECT_EQ(s->count, 0);
  // A whole-document null is accepted and decodes to a default Sample.
  EXPECT_TRUE(json::Decode<Sample>("null"));
}

TEST(JsonDecode, InvalidUtf8AndLoneSurrogatesReadAsReplacement) {
  auto s = json::Decode<Sample>("{\"name\":\"a\xff\\ud800b\\udc00\\ud83d\\ude00\"}");
  ASSERT_TRUE(s) << s.error().text;
  EXPECT_EQ(s->name, "a\xEF\xBF\xBD\xEF\xBF\xBD"
                     "b\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

// Mending looks at escapes only inside texts, wherever they stand.
TEST(JsonParse, TextsAreMendedWhereverTheyStand) {
  for (int pad = 0; pad < 17; ++pad) {
    for (int lead = 0; lead < 9; ++lead) {
      // Changing lead and pad moves the escaped quote and the lone surrogate to every offset, so
      // no alignment of the scan can skip or misread them.
      std::string text = "[\"" + std::string(lead, 'a') + "\",\"\\\"\",\"" + std::string(pad, 'b') +
                         "\\ud800\",\"\xff\",\"\\ud83d\\ude00\"]";
      auto value = json::Parse(text);
      ASSERT_TRUE(value) << text;
      EXPECT_EQ((*value)[2], std::string(pad, 'b') + "\xEF\xBF\xBD") << text;
      EXPECT_EQ((*value)[3], "\xEF\xBF\xBD") << text;
      EXPECT_EQ((*value)[4], "\xF0\x9F\x98\x80") << text;
    }
  }
}

TEST(JsonParse, NestsAtMostTheLimitDeep) {
  const std::size_t limit = json::kMaxDepth;
  EXPECT_TRUE(json::Parse(std::string(limit, '[') + std::string(limit, ']')));
  // Both too-deep texts fail with the same message: one only a level past the limit, the other
  // 50000 levels deep inside an object.
  for (const std::string& text : {std::string(limit + 1, '[') + std::string(limit + 1, ']'),
                                  "{\"a\":" + std::string(50000, '[') + std::string(50000, ']') + ",\"b\":1}"}) {
    auto value = json::Parse(text);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().text, "invalid JSON: nested deeper than 256 levels");
  }
}

// The value read is the one the insertion-ordered value itself reads: keys in
// the order they first occur, a repeated key with its later value, in small
// objects and in large ones alike.
TEST(JsonParse, KeysKeepTheirFirstPlaceAndTheirLastValue) {
  std::string many = "{";
  // The keys cycle over 37 names: k1 is set at i = 1, 38 and 75, then set to null by the last key,
  // so it keeps its first place with a null value, while K1 stays a separate key.
  for (int i = 0; i < 100; ++i) many += "\"k" + std::to_string(i % 37) + "\":" + std::to_string(i) + ",";
  many += "\"K1\":[{\"b\":1,\"a\":2,\"b\":3}],\"k1\":null}";
  for (const std::string& text : {std::string(R"({"b":1,"a":2,"b":3})"),
                                  std::string(R"([{"x":{}},[],"s",1.5,-2,true])"), std::string("null"), many}) {
    auto value = json::Parse(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(*value, json::Value::parse(text)) << text;
    // Comparing the dumps as well catches a difference in key order that value equality might not
    // show.
    EXPECT_EQ(value->dump(), json::Value::parse(text).dump()) << text;
  }
}

TEST(JsonParse, FailsWithTheParsersOwnWords) {
  // Among these, "1e400" fails as a number out of range and "{\"a\" 1}" fails for the missing
  // colon.
  for (const char* text : {"", "{", "[1,]", "{} x", "1e400", "{\"a\" 1}"}) {
    auto value = json::Parse(text);
    ASSERT_FALSE(value) << text;
    std::string want;
    try {
      [[maybe_unused]] auto parsed = json::Value::parse(text);
    } catch (const nlohmann::json::exception& e) {
      want = e.what();
    }
    ASSERT_NE(want.find("] "), std::string::npos) << text;
    // The expected words are the library's message with its bracketed exception tag removed, after
    // "invalid JSON: ".
    EXPECT_EQ(value.error().text, "invalid JSON: " + want.substr(want.find("] ") + 2)) << text;
  }
}

}  // namespace
}  // namespace velk
