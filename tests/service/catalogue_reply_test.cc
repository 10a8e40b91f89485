/*
 * Checks that ReadModelPage gives exactly what the generic route gives, which is ReadEnvelope on
 * the whole body and then DecodeData<ModelPage>, for pages and error texts alike. Pages are
 * compared as whole text dumps. Each body is read plainly, in a padded buffer and through a
 * ModelSink, whose Take receives models in order and whose Restart discards them when reading
 * falls back. TryReadEnvelopeDataFast is also called alone to show which texts the quick route
 * accepts and which it leaves to the generic route by returning no value.
 */
#include "service/catalogue_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "models/catalogue.h"
#include "service/envelope.h"
#include "service/envelope_fast.h"

namespace velk {
namespace {

// Every field of a page as one text, so that two pages compare whole.
std::string Dump(const ModelPage& page) {
  // The dump starts with pages and total, then gives one line per model with every scalar field
  // joined by '|'. A " d " line follows for each domain and an " e " line for each performance
  // reference, so both field order and list order show in the text.
  std::string out = std::to_string(page.pages) + "/" + std::to_string(page.total) + "\n";
  // An empty optional prints as "-", so a missing count and a count of 0 give different dumps.
  auto opt = [](const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : std::string("-"); };
  for (const ModelInfo& m : page.models) {
    out += std::to_string(m.id) + "|" + m.model_name + "|" + m.model_name_zh + "|" +
           std::to_string(m.model_type_subclass_id) + "|" + m.model_type_subclass_name + "|" +
           m.model_type_subclass_name_zh + "|" + std::to_string(m.model_type_id) + "|" + m.model_type_name + "|" +
           m.model_type_name_zh + "|" + m.description + "|" + m.description_zh + "|" + (m.developing ? "dev" : "-") +
           "|" + m.update_time + "|" + (m.is_llm ? "llm" : "-") + "\n";
    for (const ModelDomain& d : m.model_domains)
      out += " d " + std::to_string(d.id) + "|" + d.name + "|" + d.name_zh + "\n";
    for (const PerformanceReferenceInfo& e : m.performance_references) {
      out += " e " + std::to_string(e.backend_id) + "|" + e.backend_name + "|" + std::to_string(e.device_id) + "|" +
             e.device_name + "|" + opt(e.download_count) + "|" + std::to_string(e.model_id) + "|" +
             std::to_string(e.performance_reference_id) + "|" + std::to_string(e.precision_id) + "|" +
             e.precision_name + "|" + std::to_string(e.soc_id) + "|" + e.soc_name + "|" + opt(e.view_count) + "\n";
    }
  }
  return out;
}

// What the generic route (whole value, then data decoding) gives.
std::string Generic(const std::string& body) {
  // The envelope is read first and its error returned at once, so when both the envelope and the
  // data are bad, the envelope's text is the expected one.
  auto envelope = ReadEnvelope(body);
  if (!envelope) return "error: " + envelope.error().text;
  auto page = DecodeData<ModelPage>(*envelope);
  return page ? Dump(*page) : "error: " + page.error().text;
}

// The fast reader alone.
std::optional<ModelPage> Quickly(const std::string& body) {
  // An empty optional here means the quick route declined the text, not that the text is bad. The
  // null is given the type ModelSink*, so no sink is used and the models stay in the returned
  // page, which the comparisons with Generic rely on.
  return TryReadEnvelopeDataFast<ModelPage>(body, static_cast<ModelSink*>(nullptr));
}

// ReadModelPage without a sink, whichever route it ends up taking. Errors get the same "error: "
// prefix as in Generic, so the two texts compare directly.
std::string Streamed(const std::string& body) {
  auto page = ReadModelPage(body);
  return page ? Dump(*page) : "error: " + page.error().text;
}

// Keeps what it is handed, and how often it was told to start afresh.
class Collect final : public ModelSink {
 public:
  // Models are appended in the order they are handed over, so the dump shows whether the reader
  // keeps list order.
  void Take(ModelInfo model) override { page.models.push_back(std::move(model)); }
  // Drops every model taken so far. The count lets a test see how often the reader fell back after
  // handing models over.
  void Restart() override {
    page.models.clear();
    ++restarts;
  }
  ModelPage page;
  int restarts = 0;
};

// The same through a sink: the page comes back without its models.
std::string ThroughASink(const std::string& body) {
  Collect sink;
  auto page = ReadModelPage(body, &sink);
  if (!page) return "error: " + page.error().text;
  // With a sink, the returned page carries only pages and total. The models are moved in from the
  // sink afterwards so the dump is whole again.
  EXPECT_TRUE(page->models.empty());
  page->models = std::move(sink.page.models);
  return Dump(*page);
}

// A body whose buffer has the parser's spare bytes, so it is read in place.
std::string Padded(const std::string& text) {
  // Reserving before assigning gives the buffer kCatalogueReplyPadding bytes of room past the
  // text. The same texts are also read without that room, so both buffers must give one result.
  std::string body;
  body.reserve(text.size() + kCatalogueReplyPadding);
  body = text;
  return body;
}

// One model with every field set to a distinct value and a null download_count.
// performance_reference_id is written as 7.0, so an integer field must accept a number with a zero
// fraction.
const std::string kModel =
    R"({"id":1,"model_name":"m1","model_name_zh":"z","model_domains":[{"id":2,"name":"n","name_zh":"nz"}],)"
    R"("model_type_subclass_id":3,"model_type_subclass_name":"s","model_type_subclass_name_zh":"sz","model_type_id":4,)"
    R"("model_type_name":"t","model_type_name_zh":"tz","description":"d","description_zh":"dz","developing":true,)"
    R"("update_time":"u","performance_reference_info":[{"backend_id":5,"backend_name":"b","device_id":6,)"
    R"("device_name":"dv","download_count":null,"model_id":1,"performance_reference_id":7.0,"precision_id":8,)"
    R"("precision_name":"p","soc_id":9,"soc_name":"Qualcomm QCS8550","view_count":10}],"is_llm":true})";

TEST(ReadModelPage, GivesWhatTheGenericRouteGives) {
  // A second model with most fields absent, so they keep their zero values, and with a null entry
  // in its reference list.
  const std::string m2 = R"({"model_name":"m2","performance_reference_info":[{"soc_name":"x"},null]})";
  // developing holds a number where a boolean is decoded, so any models list holding this model
  // fails in data decoding.
  const std::string bad = R"({"model_name":"bad","developing":1})";
  // Each body is read unpadded, padded and through a sink, and all three readings must match the
  // generic route exactly, error text included.
  for (
      const std::string& body : std::vector<std::string>{
          // Successes.
          "{\"code\":200,\"data\":{\"pages\":1,\"total\":2,\"models\":[" + kModel + "," + m2 + "]}}",
          "{\"code\":500,\"message\":\"x\",\"data\":{\"models\":[" + kModel + ",null," + m2 + "]}}",
          "null",
          "{}",
          R"({"data":null})",
          R"({"data":{}})",
          R"({"data":{"models":null}})",
          R"({"data":{"models":[]}})",
          R"({"DATA":{"MODELS":[{"MODEL_NAME":"upper","model_name":"exact"}],"Pages":3e0}})",
          // Repeated and case-variant keys: which one wins.
          R"({"data":{"models":[{"model_name":"a"}]},"Data":{"models":[{"model_name":"b"}]},"data":{"models":[{"model_name":"c"}]}})",
          R"({"data":{"models":[{"model_name":"a"}],"Models":[{"model_name":"b"}]}})",
          R"({"data":{"Models":[{"model_name":"a"}],"models":null}})",
          R"({"data":{"models":[{"model_name":"a"}],"models":[{"model_name":"b"},{"model_name":"c"}]}})",
          "{\"data\":{\"models\":[" + bad + "],\"models\":[" + m2 + "]}}",
          R"({"data":{"models":[{"model_name":"a","data":{"models":[1]}}]},"other":{"data":{"models":[2]}}})",
          // Texts only the library's own reading takes: a byte-order mark, a number that underflows.
          "\xEF\xBB\xBF{\"data\":{\"models\":[" + kModel + "]}}",
          "{\"data\":{\"tiny\":1e-400,\"models\":[" + kModel + "," + m2 + "]}}",
          // A number no double holds, under a key the envelope never looks at.
          "{\"code\":200,\"trace\":[1e400],\"data\":{\"models\":[" + kModel + "," + m2 + "]},\"x\":-1e999}",
          // Texts that need mending, numbers through a double.
          "{\"data\":{\"models\":[{\"model_name\":\"a\xff\\ud800b\",\"id\":9007199254740993}]}}",
          // Failures of the envelope, which win over those of the data.
          "",
          "nul",
          "[]",
          "\"text\"",
          "{\"data\":{\"models\":[" + bad + "]}} x",
          "{\"data\":{\"models\":[" + bad + "]},\"code\":\"200\"}",
          "{\"data\":{\"models\":[" + bad + "]},\"msg\":1}",
          R"({"data":{"models":[{"id":1e400}]}})",
          "{\"data\":{\"models\":[" + kModel + "," + kModel,
          // Failures of the data, in the order the generic route meets them.
          R"({"data":[]})",
          R"({"data":"x"})",
          R"({"data":5})",
          R"({"data":true})",
          R"({"data":{"models":{}}})",
          R"({"data":{"models":[1]}})",
          R"({"data":{"models":[[]]}})",
          "{\"data\":{\"models\":[" + kModel + "," + bad + "," + m2 + ",7]}}",
          "{\"data\":{\"pages\":\"1\",\"models\":[" + bad + "]}}",
          "{\"data\":{\"total\":1.5,\"models\":[" + kModel + "]}}",
          "{\"data\":{\"models\":[" + kModel + "],\"Models\":[" + bad + "]}}",
          "{\"data\":{\"models\":[" + bad + "]},\"Data\":{\"models\":[" + kModel + "]}}",
          R"({"data":{"models":[{"performance_reference_info":[{"view_count":"1"}]}]}})",
          R"({"data":{"models":[{"model_domains":[{"name":false}]}]}})",
      }) {
    std::string want = Generic(body);
    EXPECT_EQ(Streamed(body), want) << body;
    EXPECT_EQ(Streamed(Padded(body)), want) << body;
    EXPECT_EQ(ThroughASink(body), want) << body;
  }
}

// Each reading rule on the catalogue route, and which route reads the text:
// the quick one, or the generic one it leaves the text to.
TEST(ReadModelPage, TheReadingRulesOnBothRoutes) {
  // quick says whether TryReadEnvelopeDataFast accepts the text. want is either the expected first
  // model name or a prefix of the expected error.
  struct Case {
    std::string name;
    std::string data;  // the value of "data"
    bool quick;
    std::string want;  // the first model's name, or the start of the error
  };
  // Wraps the given fields as the only model in the models list of a data object.
  auto model = [](const std::string& fields) { return R"({"models":[{)" + fields + "}]}"; };
  // The quick route declines duplicate keys, invalid UTF-8, lone surrogates, nesting past the
  // limit and every decoding error. For nesting, 252 brackets reach 4 + 252 = 256 levels and pass,
  // while 253 reach 257 and fail. Of "Model_name" and "model_name", the exact key sorts later in
  // byte order, since 'M' is 0x4D and 'm' is 0x6D, so it wins though written first.
  const std::vector<Case> cases = {
      {"exact keys", model(R"("model_name":"a")"), true, "a"},
      {"a key in another case", model(R"("Model_NAME":"a")"), true, "a"},
      {"an escaped key", model(R"("model\u005fname":"a")"), true, "a"},
      {"escapes in a text", model(R"("model_name":"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")"), true,
       "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"},
      {"null leaves the zero value", model(R"("model_name":null,"id":null,"developing":null)"), true, ""},
      {"unknown keys of any kind", model(R"("x":[{"y":[1,-2.5e3,true,null,"\u0041"]}],"model_name":"a")"), true, "a"},
      {"a later duplicate wins", model(R"("model_name":"a","model_name":"b")"), false, "b"},
      {"exact and other-case keys: the later in byte order", model(R"("model_name":"a","Model_name":"b")"), false, "a"},
      {"a repeated models list", R"({"models":[{"model_name":"a"}],"models":[{"model_name":"b"}]})", false, "b"},
      {"invalid UTF-8", model("\"model_name\":\"a\xff\""), false, "a\xEF\xBF\xBD"},
      {"a lone surrogate", model(R"("model_name":"a\ud800")"), false, "a\xEF\xBF\xBD"},
      // The envelope, "data", the models and the model are four levels.
      {"nesting at the limit under an unknown key",
       model(R"("x":)" + std::string(252, '[') + std::string(252, ']') + R"(,"model_name":"a")"), true, "a"},
      {"nesting past the limit under an unknown key",
       model(R"("x":)" + std::string(253, '[') + std::string(253, ']') + R"(,"model_name":"a")"), false,
       "error: invalid JSON: nested deeper than 256 levels"},
      {"a wrong kind", model(R"("model_name":1)"), false, "error: cannot decode number into text"},
      {"a wrong kind under an unknown key", model(R"("x":{"model_name":1},"model_name":true)"), false,
       "error: cannot decode boolean into text"},
      {"a number beyond a double", model(R"("x":1e400,"model_name":"a")"), false, "error: "},
      {"a fraction in an integer", model(R"("id":1.5,"model_name":"a")"), false, "error: cannot decode number"},
  };
  for (const Case& c : cases) {
    // Every case is padded and wrapped in an envelope with code 200, so only the data differs from
    // case to case.
    const std::string body = Padded(R"({"code":200,"data":)" + c.data + "}");
    auto quick = Quickly(body);
    EXPECT_EQ(quick.has_value(), c.quick) << c.name;
    // When the quick route accepts a text, its page must match the generic route's page field for
    // field.
    if (quick) {
      EXPECT_EQ(Dump(*quick), Generic(body)) << c.name;
    }
    EXPECT_EQ(Streamed(body), Generic(body)) << c.name;
    auto page = ReadModelPage(body);
    // An expected error is compared as a prefix, because some cases pin down only the start of the
    // text, and one no more than "error: ".
    if (c.want.starts_with("error: ")) {
      ASSERT_FALSE(page) << c.name;
      EXPECT_TRUE(("error: " + page.error().text).starts_with(c.want)) << c.name << ": " << page.error().text;
    } else {
      ASSERT_TRUE(page) << c.name << ": " << page.error().text;
      ASSERT_EQ(page->models.size(), 1u) << c.name;
      EXPECT_EQ(page->models[0].model_name, c.want) << c.name;
    }
  }
}

TEST(ReadModelPage, NumbersPassThroughADoubleOnTheQuickRoute) {
  // The total 9007199254740993 is 2^53 + 1, which no double holds. It rounds to 2^53, which shows
  // the quick route passing integers through a double. 1e3 gives 1000, 7.0 gives 7 and -0 gives 0.
  const std::string body =
      Padded(R"({"data":{"total":9007199254740993,"pages":1e3,"models":[{"id":7.0,"model_type_id":-0,)"
             R"("performance_reference_info":[{"download_count":-12,"view_count":null}]}]}})");
  ASSERT_TRUE(Quickly(body));
  auto page = ReadModelPage(body);
  ASSERT_TRUE(page) << page.error().text;
  EXPECT_EQ(page->total, std::int64_t{1} << 53);
  EXPECT_EQ(page->pages, 1000);
  EXPECT_EQ(page->models[0].id, 7);
  EXPECT_EQ(page->models[0].performance_references[0].download_count, -12);
  // A null optional count stays empty instead of becoming 0.
  EXPECT_FALSE(page->models[0].performance_references[0].view_count);
  EXPECT_EQ(Dump(*page), Generic(body));
}

TEST(ReadModelPage, TheEnvelopeAroundTheData) {
  struct Case {
    std::string body;
    bool quick;
  };
  for (const Case& c : std::vector<Case>{
           {"null", true},
           {" {\"code\":500,\"msg\":null,\"message\":\"x\",\"other\":[1e-400],\"data\":null}\n", true},
           {R"({"Code":200,"MSG":"","Message":"","DATA":{"models":[]}})", true},
           {"\xEF\xBB\xBF{\"data\":{\"models\":[{\"model_name\":\"a\"}]}}", false},  // a byte-order mark
           {R"({"code":200.0,"data":null})", false},
           {R"({"code":"200","data":null})", false},
           {R"({"msg":1,"data":null})", false},
           {R"({"data":null,"Data":{"models":[]}})", false},
           {R"({"data":null} x)", false},
           {"", false},
           {"[]", false},
       }) {
    const std::string body = Padded(c.body);
    auto quick = Quickly(body);
    EXPECT_EQ(quick.has_value(), c.quick) << c.body;
    if (quick) {
      EXPECT_EQ(Dump(*quick), Generic(body)) << c.body;
    }
    EXPECT_EQ(Streamed(body), Generic(body)) << c.body;
  }
}

// Models the quick route has handed over are taken back when the text turns
// out to need the generic route, which then hands over its own.
TEST(ReadModelPage, ASinkStartsAfreshWhenTheGenericRouteTakesOver) {
  // The repeated models key makes the quick route give up after handing over a and b. The sink is
  // restarted once and then receives only c, from the later list, via the generic route.
  const std::string body =
      Padded(R"({"data":{"models":[{"model_name":"a"},{"model_name":"b"}],"models":[{"model_name":"c"}]}})");
  Collect sink;
  auto page = ReadModelPage(body, &sink);
  ASSERT_TRUE(page) << page.error().text;
  EXPECT_EQ(sink.restarts, 1);
  ASSERT_EQ(sink.page.models.size(), 1u);
  EXPECT_EQ(sink.page.models[0].model_name, "c");

  Collect quick;
  // A null entry in the list becomes a model with empty fields. The quick route reads this text
  // alone, so the sink is never restarted.
  ASSERT_TRUE(ReadModelPage(Padded(R"({"data":{"models":[{"model_name":"a"},null]}})"), &quick));
  EXPECT_EQ(quick.restarts, 0);
  ASSERT_EQ(quick.page.models.size(), 2u);
  EXPECT_EQ(quick.page.models[1].model_name, "");
}

TEST(ReadModelPage, ANumberNoDoubleHoldsCountsOnlyInsideData) {
  // 1e400 overflows a double but lies outside data, so the page still reads. The same number
  // inside a model fails the whole read.
  auto page = ReadModelPage(R"({"code":200,"trace":1e400,"data":{"models":[{"model_name":"a"},{"model_name":"b"}]}})");
  ASSERT_TRUE(page) << page.error().text;
  ASSERT_EQ(page->models.size(), 2u);
  EXPECT_EQ(page->models[1].model_name, "b");
  EXPECT_FALSE(ReadModelPage(R"({"code":200,"data":{"models":[{"model_name":"a","x":1e400}]}})"));
}

TEST(ReadModelPage, ReadsALargePageInOrder) {
  // 3000 models with two references each, left unpadded, check that no entry of a long list is
  // lost or reordered.
  std::string body = "{\"code\":200,\"data\":{\"models\":[";
  for (int i = 0; i < 3000; ++i) {
    body += (i ? "," : "") + std::string("{\"model_name\":\"m") + std::to_string(i) +
            "\",\"performance_reference_info\":[{\"precision_name\":\"p\"},{\"precision_name\":\"q\"}]}";
  }
  body += "]}}";
  auto page = ReadModelPage(body);
  ASSERT_TRUE(page) << page.error().text;
  ASSERT_EQ(page->models.size(), 3000u);
  EXPECT_EQ(page->models[2999].model_name, "m2999");
  EXPECT_EQ(Dump(*page), Generic(body));
}

}  // namespace
}  // namespace velk
