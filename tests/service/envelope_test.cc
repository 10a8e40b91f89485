/*
 * Tests check how ReadEnvelope turns a reply body into code, msg, message and data, how DecodeData
 * then turns the data into a typed record, and how BilingualError picks an error text. DecodeData
 * always takes a value that ReadEnvelope has already produced. Envelope keys match regardless of
 * case, and when a key repeats, the later value wins.
 */
#include "service/envelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/sample_record.h"

namespace velk {
namespace {

using test::Sample;

// The data count is read through a double. 9007199254740993 cannot be held exactly, so it lands on
// 9007199254740992. 1.5 has a fraction, so it fails. 1e21 is beyond int64. 9223372036854775807
// rounds to 2^63, one past the int64 maximum, so it fails too.
TEST(DataDecoding, NumbersPassThroughADouble) {
  struct Case {
    const char* data;
    bool ok;
    std::int64_t count;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"count":10.0})", true, 10},
           {R"({"count":1e3})", true, 1000},
           {R"({"count":9007199254740993})", true, 9007199254740992},
           {R"({"count":1.5})", false, 0},
           {R"({"count":1e21})", false, 0},
           {R"({"count":9223372036854775807})", false, 0},
           // An envelope key repeated in another case: the later value wins.
           {R"({"count":1},"DATA":{"count":2})", true, 2},
       }) {
    // The trailing brace closes the outer object. This lets the repeated-key case splice a second
    // "DATA" key in after "data".
    auto env = ReadEnvelope(std::string(R"({"code":200,"data":)") + c.data + "}");
    ASSERT_TRUE(env) << c.data;
    auto s = DecodeData<Sample>(*env);
    EXPECT_EQ(static_cast<bool>(s), c.ok) << c.data;
    // Count is compared only when both sides agree on success, so a wrong success is reported just
    // once, by the line above.
    if (s && c.ok) {
      EXPECT_EQ(s->count, c.count) << c.data;
    }
  }
}

TEST(Envelope, ReadsKindsByTheRules) {
  // A JSON null body still reads as an envelope, with a zero code and no data.
  auto null_body = ReadEnvelope("null");
  ASSERT_TRUE(null_body);
  EXPECT_EQ(null_body->code, 0);
  EXPECT_EQ(null_body->data, nullptr);

  auto mixed = ReadEnvelope(R"({"CODE":200,"Msg":"m","MESSAGE":"x","Data":{"name":"n"}})");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->code, 200);
  EXPECT_EQ(mixed->msg, "m");
  EXPECT_EQ(mixed->message, "x");
  EXPECT_EQ(DecodeData<Sample>(*mixed)->name, "n");

  // A key met again in another case: the later value wins.
  auto repeated = ReadEnvelope(R"({"code":200,"data":1,"DATA":2})");
  ASSERT_TRUE(repeated);
  ASSERT_NE(repeated->data, nullptr);
  EXPECT_EQ(*repeated->data, 2);

  // Code must be a plain integer literal, so 200.0 and 2e2 fail. msg and message must be strings.
  // The body must be a single object or null. A data value that overflows a double fails.
  for (const char* bad : {R"({"code":200.0})", "200", R"({"code":2e2})", R"({"code":"200"})", R"({"msg":1})",
                          R"({"message":true})", "", "{} {}", R"({"data":1e400})"}) {
    EXPECT_FALSE(ReadEnvelope(bad)) << bad;
  }
}

// An out-of-range number fails only under an envelope key. Keys are compared after their escapes
// are decoded, so "code2" is skipped. Anything else is skipped without being read, and a leading
// BOM and blank are accepted.
TEST(Envelope, NumbersNoDoubleHoldsFailOnlyWhereTheEnvelopeLooks) {
  for (const char* good : {R"({"code":200,"x":1e400,"msg":"m","data":{"name":"n"}})",
                           R"({"x":{"a":[1,-1e400,"]"],"b":"1e400"},"code":200,"msg":"m","data":{"name":"n"}})",
                           R"({"code":200,"msg":"m","data":{"name":"n"},"\u0063ode2":123456789e999})",
                           "\xEF\xBB\xBF {\"x\":1e400,\"code\":200,\"msg\":\"m\",\"data\":{\"name\":\"n\"}}"}) {
    auto env = ReadEnvelope(good);
    ASSERT_TRUE(env) << good << ": " << env.error().text;
    EXPECT_EQ(env->code, 200) << good;
    EXPECT_EQ(env->msg, "m") << good;
    EXPECT_EQ(DecodeData<Sample>(*env)->name, "n") << good;
  }
  // Malformed JSON still fails even where no envelope key is involved. A top-level array or number
  // fails. A later repeated data key that overflows fails, even though an earlier data key is
  // valid.
  for (const char* bad :
       {R"({"data":{"x":1e400}})", R"({"code":200,"Data":[1,[-1e400]]})", R"({"CODE":1e400})", R"({"msg":1e400})",
        R"({"x":1e400,"message":-1e400})", R"({"\u0064ata":{"x":1e400}})", R"({"x":1e400,)", R"({"x":1e400]})",
        R"({"x":01e400})", R"([1e400])", "1e400", R"({"x":1e400,"data":{"name":"n"},"y":1e400,"data":[1e400]})"}) {
    EXPECT_FALSE(ReadEnvelope(bad)) << bad;
  }
}

// Absent or null data decodes to a default record. A null list element becomes a default record.
// An object given for a list, or a list given for an object, fails.
TEST(DataDecoding, AbsentNullAndWrongKinds) {
  EXPECT_TRUE(DecodeData<Sample>(*ReadEnvelope(R"({"code":200})")));
  EXPECT_TRUE(DecodeData<Sample>(*ReadEnvelope(R"({"code":200,"data":null})")));
  EXPECT_FALSE(DecodeData<Sample>(*ReadEnvelope(R"({"code":200,"data":[]})")));
  EXPECT_FALSE(DecodeData<std::vector<Sample>>(*ReadEnvelope(R"({"code":200,"data":{}})")));
  auto list = DecodeData<std::vector<Sample>>(*ReadEnvelope(R"({"code":200,"data":[null,{"name":"b"}]})"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].name, "b");
}

// An object with a string "en" gives that text, and an object without one gives "". Null gives "".
// Anything else, including a non-string "en", comes back unchanged. Both type arguments must
// agree.
TEST(BilingualRule, TakesEnglishTextOrTheFieldItself) {
  struct Case {
    const char* field;
    const char* text;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"zh":"x","en":"y"})", "y"},
           {R"({"zh":"x"})", ""},
           {"null", ""},
           {"Login failed", "Login failed"},
           {R"("quoted")", R"("quoted")"},
           {R"({"en":5})", R"({"en":5})"},
           {"", ""},
       }) {
    EXPECT_EQ(BilingualError<BilingualText>(c.field).text, c.text) << c.field;
    EXPECT_EQ(BilingualError<Language>(c.field).text, c.text) << c.field;
  }
}

}  // namespace
}  // namespace velk
