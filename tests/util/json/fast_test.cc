/*
 * Tests json::TryReadPayloadFast, which reads a frame type's own fields and the object under its
 * kPayloadKey into a payload type, or returns nothing when the body should go to the generic
 * reader. Part and Contents describe their JSON keys through kFields tuples of json::field
 * entries, and Parcel adds the payload key. Every case is read twice: once from a plain string,
 * and once from a buffer with kFastReadPadding spare bytes that is read in place. Both readings
 * must agree. A second test passes an ItemSink, which receives the array items in place of the
 * payload's parts vector.
 */
#include "util/json/fast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace velk {
namespace {

struct Part {
  std::string name;
  std::int64_t size = 0;
  std::vector<std::string> tags;
  // Binds each JSON key to the member it fills, in the order written.
  static constexpr auto kFields =
      std::tuple{json::field("name", &Part::name), json::field("size", &Part::size), json::field("tags", &Part::tags)};
};

struct Contents {
  std::int64_t count = 0;
  std::vector<Part> parts;
  static constexpr auto kFields =
      std::tuple{json::field("count", &Contents::count), json::field("parts", &Contents::parts)};
};

// A frame of the test's own, so that nothing of any one service's framing
// is taken for granted.
struct Parcel {
  std::int64_t serial = 0;
  std::string label;
  static constexpr auto kFields =
      std::tuple{json::field("serial", &Parcel::serial), json::field("label", &Parcel::label)};
  // Names the key whose object is read as the Contents payload; keys are matched without regard to
  // case, as the "CONTENTS" case shows.
  static constexpr std::string_view kPayloadKey = "contents";
};

// Parcel, which names a payload key, meets json::Frame; Contents, which does not, fails it.
static_assert(json::Frame<Parcel>);
static_assert(!json::Frame<Contents>);

// Flattens a result into one string so a whole reading compares at once: count 2 with part a of
// size 3 and tags x,y, then part b, gives "2|a:3:x,y,|b:0:|".
std::string Dump(const Contents& contents) {
  std::string out = std::to_string(contents.count) + "|";
  for (const Part& part : contents.parts) {
    out += part.name + ":" + std::to_string(part.size) + ":";
    for (const std::string& tag : part.tags) out += tag + ",";
    out += "|";
  }
  return out;
}

// A body whose buffer has the parser's spare bytes, so it is read in place.
std::string Padded(const std::string& text) {
  std::string body;
  // Reserving before the assignment leaves the spare bytes in the buffer's capacity past the text.
  body.reserve(text.size() + json::kFastReadPadding);
  body = text;
  return body;
}

std::optional<std::string> Read(const std::string& body) {
  // A null sink keeps the parts in contents.parts, where Dump can see them.
  auto contents = json::TryReadPayloadFast<Parcel, Contents>(body, static_cast<json::ItemSink<Part>*>(nullptr));
  if (!contents) return std::nullopt;
  return Dump(*contents);
}

TEST(TryReadPayloadFast, ReadsThePayloadBesideTheFramesOwnFields) {
  struct Case {
    std::string name;
    std::string body;
    std::optional<std::string> want;  // nothing: the body is left to the generic reader
  };
  // In the nesting cases, the frame and the payload take depths 1 and 2, so 254 arrays reach 256,
  // the limit, and 255 pass it.
  const std::vector<Case> cases = {
      {"frame and payload",
       R"({"serial":1,"label":"l","contents":{"count":2,"parts":[{"name":"a","size":3,"tags":["x","y"]},{"name":"b"}]}})",
       "2|a:3:x,y,|b:0:|"},
      {"the payload first", R"({"contents":{"count":1},"serial":1})", "1|"},
      {"keys in another case", R"({"Serial":1,"LABEL":"x","CONTENTS":{"COUNT":4}})", "4|"},
      {"null", "null", "0|"},
      {"an empty frame", "{}", "0|"},
      {"a null payload", R"({"contents":null})", "0|"},
      {"unknown keys of any kind", R"({"x":[{"y":[1,-2.5e3,true,null,"\u0041"]}],"contents":{"count":1}})", "1|"},
      {"other keys are nothing special", R"({"code":"x","data":{"count":5},"contents":{"count":1}})", "1|"},
      {"escapes in a text", R"({"contents":{"parts":[{"name":"a\u00e9\n\"b"}]}})", "0|a\xC3\xA9\n\"b:0:|"},
      {"payload numbers through a double", R"({"contents":{"count":2.0,"parts":[{"size":1e3}]}})", "2|:1000:|"},
      {"a payload number that is no whole", R"({"contents":{"count":1.5}})", std::nullopt},
      {"a frame integer written as a fraction", R"({"serial":1.0,"contents":{"count":1}})", std::nullopt},
      {"a frame field of the wrong kind", R"({"label":5,"contents":{"count":1}})", std::nullopt},
      {"a payload of the wrong kind", R"({"contents":[]})", std::nullopt},
      {"a repeated payload", R"({"contents":{"count":1},"Contents":{"count":2}})", std::nullopt},
      {"a repeated frame field", R"({"serial":1,"serial":2,"contents":{}})", std::nullopt},
      {"text after the value", R"({"contents":{}} x)", std::nullopt},
      {"no object", "[]", std::nullopt},
      {"a text", R"("contents")", std::nullopt},
      {"nothing", "", std::nullopt},
      {"cut short", R"({"contents":{"count":1})", std::nullopt},
      {"invalid UTF-8", "{\"contents\":{\"parts\":[{\"name\":\"a\xff\"}]}}", std::nullopt},
      {"a lone surrogate", R"({"contents":{"parts":[{"name":"a\ud800"}]}})", std::nullopt},
      {"a byte-order mark", "\xEF\xBB\xBF{\"contents\":{}}", std::nullopt},
      // The frame and the payload are two levels.
      {"nesting at the limit",
       R"({"contents":{"x":)" + std::string(254, '[') + std::string(254, ']') + R"(,"count":1}})", "1|"},
      {"nesting past the limit",
       R"({"contents":{"x":)" + std::string(255, '[') + std::string(255, ']') + R"(,"count":1}})", std::nullopt},
  };
  // The padded copy must give the same result as the plain one, whether it is accepted or
  // declined.
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.body), c.want) << c.name;
    EXPECT_EQ(Read(Padded(c.body)), c.want) << c.name << " (in place)";
  }
}

// Keeps what it is handed.
class Collect final : public json::ItemSink<Part> {
 public:
  // Keeps only each item's name, in the order the items arrive.
  void Take(Part part) override { names.push_back(part.name); }
  // Drops everything collected so far, so the names start over.
  void Restart() override { names.clear(); }
  std::vector<std::string> names;
};

TEST(TryReadPayloadFast, HandsTheItemsToASinkInOrder) {
  Collect sink;
  auto contents = json::TryReadPayloadFast<Parcel, Contents>(
      Padded(R"({"contents":{"count":3,"parts":[{"name":"a"},null,{"name":"c","tags":["t"]}]}})"), &sink);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->count, 3);
  // With a sink, the items go to the sink and not into the vector, while the count is still read.
  EXPECT_TRUE(contents->parts.empty());
  EXPECT_EQ(sink.names, (std::vector<std::string>{"a", "", "c"}));
}

}  // namespace
}  // namespace velk
