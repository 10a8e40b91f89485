/*
 * Runs catalogue_service.ModelList against Peer test servers that play two roles: the local
 * service, which reports a model endpoint on kEndpointPath, and the model list server on
 * kModelListPath. Without a local service, the built-in endpoint on kModelPort is asked, so each
 * test creates only the peers it needs and lets them go at the end of its scope. The tests pin
 * down the single GET request and its escaped query and the decoding of every record field. They
 * also cover three kinds of failure: a network error text, a retrieval error for non-200 or
 * cut-off replies, and the codec's own error for bad bodies, which CodecError computes
 * independently.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/envelope.h"
#include "service/services.h"
#include "support/paths.h"
#include "support/peer.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;

using test::kEndpointPath;
using test::kModelListPath;
// Because this port differs from test::kModelPort, a request seen here shows that the service
// followed the reported endpoint and not its built-in one.
constexpr int kReportedPort = test::kSecondPeerPort;  // a model endpoint only the local service knows of

class ModelList : public ::testing::Test {
 protected:
  // A local service that reports this model endpoint.
  static void Report(Peer& local, const std::string& model_endpoint) {
    // The envelope's data names both endpoints. model_endpoint is pasted into the JSON text
    // unescaped, so callers pass only text without quotes.
    local.On(
        "GET", kEndpointPath,
        Reply::Envelope(200, R"({"auth_endpoint":"http://127.0.0.1:1","model_endpoint":")" + model_endpoint + "\"}"));
  }
};

// The error that the codec itself gives for this body.
std::string CodecError(const std::string& body) {
  // Returns the codec's error for a bad body, or the marker "<decodes>" when the body decodes, so
  // a test can first confirm that the body really fails.
  auto envelope = ReadEnvelope(body);
  if (!envelope) return envelope.error().text;
  auto page = DecodeData<ModelPage>(*envelope);
  return page ? std::string("<decodes>") : page.error().text;
}

// One performance reference with fixed numbers that DecodesEveryFieldOfTheRecords checks:
// backend_id 3, device_id 4, download_count 12, model_id 1, performance_reference_id 99,
// precision_id 2, soc_id 5 and view_count 34. The three given texts are pasted in unescaped.
std::string Entry(const std::string& precision, const std::string& soc, const std::string& backend) {
  return R"({"backend_id":3,"backend_name":")" + backend +
         R"(","device_id":4,"device_name":"dev","download_count":12,)"
         R"("model_id":1,"performance_reference_id":99,"precision_id":2,"precision_name":")" +
         precision + R"(","soc_id":5,"soc_name":")" + soc + R"(","view_count":34})";
}

// One model with fixed field values around the given name and references. entries must already be
// comma-joined JSON objects.
std::string Model(const std::string& name, const std::string& entries) {
  return R"({"id":1,"model_name":")" + name +
         R"(","model_name_zh":"zh","model_domains":[{"id":6,"name":"d","name_zh":"dz"}],)"
         R"("model_type_subclass_id":7,"model_type_subclass_name":"s","model_type_subclass_name_zh":"sz",)"
         R"("model_type_id":8,"model_type_name":"t","model_type_name_zh":"tz","description":"desc",)"
         R"("description_zh":"descz","developing":true,"update_time":"2024-01-02","performance_reference_info":[)" +
         entries + R"(],"is_llm":false})";
}

// Wraps comma-joined model objects as data with pages and total both set to 1.
std::string Page(const std::string& models) { return R"({"pages":1,"total":1,"models":[)" + models + "]}"; }

TEST_F(ModelList, AsksTheReportedModelEndpointForTheFirstPage) {
  Peer local(test::kLocalPort);
  Peer models(kReportedPort);
  Report(local, models.url());
  models.On("GET", kModelListPath,
            Reply::Envelope(200, Page(Model("YOLOv6l", Entry("FP16", "Qualcomm QCS8550", "QNN2.23")))));

  // With an empty name, the query below carries no model_name parameter at all.
  auto page = catalogue_service.ModelList("");
  ASSERT_TRUE(page) << page.error().text;
  auto seen = models.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, kModelListPath);
  // Only the first page is asked for, with a limit of 10000, in one request.
  EXPECT_EQ(seen[0].query, "index=1&limit=10000");
  EXPECT_EQ(seen[0].body, "");
  // The model list is fetched without credentials and without a body type.
  EXPECT_FALSE(seen[0].HasHeader("Authorization"));
  EXPECT_FALSE(seen[0].HasHeader("Content-Type"));
  EXPECT_EQ(local.Requests().size(), 1u);

  ASSERT_EQ(page->models.size(), 1u);
  const ModelInfo& m = page->models[0];
  EXPECT_EQ(m.model_name, "YOLOv6l");
  ASSERT_EQ(m.performance_references.size(), 1u);
  EXPECT_EQ(m.performance_references[0].precision_name, "FP16");
  EXPECT_EQ(m.performance_references[0].soc_name, "Qualcomm QCS8550");
  EXPECT_EQ(m.performance_references[0].backend_name, "QNN2.23");
}

TEST_F(ModelList, DecodesEveryFieldOfTheRecords) {
  Peer local(test::kLocalPort);
  Peer models(kReportedPort);
  Report(local, models.url());
  // TOTAL in capitals still fills total, and the unknown key is ignored.
  models.On("GET", kModelListPath,
            Reply::Envelope(
                200, R"({"pages":3,"TOTAL":21,"unknown":[1],"models":[)" + Model("m", Entry("p", "s", "b")) + "]}"));
  auto page = catalogue_service.ModelList("");
  ASSERT_TRUE(page) << page.error().text;
  EXPECT_EQ(page->pages, 3);
  EXPECT_EQ(page->total, 21);
  ASSERT_EQ(page->models.size(), 1u);
  const ModelInfo& m = page->models[0];
  EXPECT_EQ(m.id, 1);
  EXPECT_EQ(m.model_name_zh, "zh");
  ASSERT_EQ(m.model_domains.size(), 1u);
  EXPECT_EQ(m.model_domains[0].id, 6);
  EXPECT_EQ(m.model_domains[0].name, "d");
  EXPECT_EQ(m.model_domains[0].name_zh, "dz");
  EXPECT_EQ(m.model_type_subclass_id, 7);
  EXPECT_EQ(m.model_type_subclass_name, "s");
  EXPECT_EQ(m.model_type_subclass_name_zh, "sz");
  EXPECT_EQ(m.model_type_id, 8);
  EXPECT_EQ(m.model_type_name, "t");
  EXPECT_EQ(m.model_type_name_zh, "tz");
  EXPECT_EQ(m.description, "desc");
  EXPECT_EQ(m.description_zh, "descz");
  EXPECT_TRUE(m.developing);
  EXPECT_EQ(m.update_time, "2024-01-02");
  EXPECT_FALSE(m.is_llm);
  const PerformanceReferenceInfo& e = m.performance_references.at(0);
  EXPECT_EQ(e.backend_id, 3);
  EXPECT_EQ(e.device_id, 4);
  EXPECT_EQ(e.device_name, "dev");
  EXPECT_EQ(e.download_count, 12);
  EXPECT_EQ(e.model_id, 1);
  EXPECT_EQ(e.performance_reference_id, 99);
  EXPECT_EQ(e.precision_id, 2);
  EXPECT_EQ(e.soc_id, 5);
  EXPECT_EQ(e.view_count, 34);
}

TEST_F(ModelList, TheNameReachesTheServiceEscapedAsOneParameter) {
  struct Case {
    std::string name;
    std::string query;
  };
  // Spaces become %20, not +. Every reserved character is escaped, including & and =, which could
  // otherwise add parameters. Letters, digits and -._~ pass through. Each UTF-8 byte is escaped on
  // its own in upper-case hex, so é, the bytes C3 A9, becomes %C3%A9.
  for (const Case& c : std::vector<Case>{
           {"yolo", "index=1&limit=10000&model_name=yolo"},
           {"a&b", "index=1&limit=10000&model_name=a%26b"},
           {" ", "index=1&limit=10000&model_name=%20"},
           {" YOLO v6 ", "index=1&limit=10000&model_name=%20YOLO%20v6%20"},
           {"x&limit=5&index=2", "index=1&limit=10000&model_name=x%26limit%3D5%26index%3D2"},
           {"a+b=c/d?e#f%g", "index=1&limit=10000&model_name=a%2Bb%3Dc%2Fd%3Fe%23f%25g"},
           {"Aa0-._~", "index=1&limit=10000&model_name=Aa0-._~"},
           {"v\xC3\xA9r\xE6\xA8\xA1", "index=1&limit=10000&model_name=v%C3%A9r%E6%A8%A1"},
           {"a\tb\n", "index=1&limit=10000&model_name=a%09b%0A"},
       }) {
    // No local service runs here, so the request goes to the built-in endpoint on kModelPort. A
    // fresh peer per case keeps its request log to that case.
    Peer models(test::kModelPort);
    models.On("GET", kModelListPath, Reply::Envelope(200, "{}"));
    auto page = catalogue_service.ModelList(c.name);
    ASSERT_TRUE(page) << c.name << ": " << page.error().text;
    auto seen = models.Requests();
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].path, kModelListPath) << c.name;
    EXPECT_EQ(seen[0].query, c.query) << c.name;
  }
}

TEST_F(ModelList, WithoutALocalServiceTheBuiltInModelEndpointServes) {
  Peer models(test::kModelPort);
  models.On("GET", kModelListPath, Reply::Envelope(200, Page(Model("m", Entry("p", "s", "b")))));
  auto page = catalogue_service.ModelList("m");
  ASSERT_TRUE(page) << page.error().text;
  EXPECT_EQ(page->models.at(0).model_name, "m");
  ASSERT_EQ(models.Requests().size(), 1u);
  EXPECT_EQ(models.Requests()[0].query, "index=1&limit=10000&model_name=m");
}

TEST_F(ModelList, AnEndpointEndingInASlashGivesADoubledSlash) {
  Peer local(test::kLocalPort);
  Peer models(kReportedPort);
  Report(local, models.url() + "/");
  // The endpoint and path are joined as they stand, with no slash trimmed, so the peer must answer
  // on the doubled path.
  models.On("GET", std::string("/") + kModelListPath, Reply::Envelope(200, "{}"));
  auto page = catalogue_service.ModelList("");
  ASSERT_TRUE(page) << page.error().text;
  ASSERT_EQ(models.Requests().size(), 1u);
  EXPECT_EQ(models.Requests()[0].path, std::string("/") + kModelListPath);
}

TEST_F(ModelList, AnUnreachableModelEndpointIsANetworkError) {
  const std::string builtin_host = "127.0.0.1:" + std::to_string(test::kModelPort);
  // Port 1, an empty endpoint, a host without a scheme and an ftp scheme are each reported in
  // turn. Each must end in the network error, and the built-in endpoint, though listening, must
  // never be asked instead.
  for (const std::string& endpoint :
       std::vector<std::string>{"http://127.0.0.1:1", "", builtin_host, "ftp://" + builtin_host}) {
    Peer local(test::kLocalPort);
    Peer builtin(test::kModelPort);  // must not be asked in place of the reported one
    builtin.On("GET", kModelListPath, Reply::Envelope(200, "{}"));
    Report(local, endpoint);
    auto page = catalogue_service.ModelList("x");
    ASSERT_FALSE(page) << endpoint;
    EXPECT_EQ(page.error().text, "Please check your network connection or configured domain name") << endpoint;
    EXPECT_TRUE(builtin.Requests().empty()) << endpoint;
  }
  // Nothing at all listening: the built-in endpoint is tried and refuses.
  auto page = catalogue_service.ModelList("");
  // The loop's peers are gone by now, so nothing answers on either port and the same network error
  // results.
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().text, "Please check your network connection or configured domain name");
}

TEST_F(ModelList, AStatusOtherThan200FailsWhateverTheBody) {
  const std::string good = "{\"code\":200,\"data\":" + Page(Model("m", Entry("p", "s", "b"))) + "}";
  // 201 and 204 fail as well, so only status 200 is accepted, and the valid envelope in the body
  // does not change that.
  for (int status : {201, 204, 400, 404, 500, 503}) {
    Peer models(test::kModelPort);
    models.On("GET", kModelListPath, Reply::Json(good, status));
    auto page = catalogue_service.ModelList("");
    ASSERT_FALSE(page) << status;
    EXPECT_EQ(page.error().text, "Unable to retrieve model list") << status;
  }
}

TEST_F(ModelList, ABodyCutShortFails) {
  Peer models(test::kModelPort);
  Reply cut = Reply::Envelope(200, Page(Model("m", Entry("p", "s", "b"))));
  // The reply stops after half its body. The failure is the service's retrieval text, not a codec
  // error about cut-off JSON.
  cut.cut_after = cut.body.size() / 2;
  models.On("GET", kModelListPath, cut);
  auto page = catalogue_service.ModelList("");
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().text, "Unable to retrieve model list");
}

TEST_F(ModelList, TheCodeIsNotLookedAtAndMissingDataIsAnEmptyPage) {
  // Neither code 500 nor code 0 becomes an error, and absent, null or empty data or models give an
  // empty page.
  for (const std::string body : {
           R"({"code":500,"message":"{\"zh\":\"x\",\"en\":\"failed\"}"})",
           R"({"code":200,"data":null})",
           R"({"code":0})",
           R"({})",
           "null",
           R"({"code":200,"data":{}})",
           R"({"code":200,"data":{"models":null}})",
           R"({"code":200,"data":{"models":[]}})",
       }) {
    Peer models(test::kModelPort);
    models.On("GET", kModelListPath, Reply::Json(body));
    auto page = catalogue_service.ModelList("");
    ASSERT_TRUE(page) << body << ": " << page.error().text;
    EXPECT_TRUE(page->models.empty()) << body;
  }
  // A failure code with data still gives its models.
  Peer models(test::kModelPort);
  models.On("GET", kModelListPath, Reply::Envelope(500, Page(Model("m", Entry("p", "s", "b")))));
  auto page = catalogue_service.ModelList("");
  ASSERT_TRUE(page) << page.error().text;
  EXPECT_EQ(page->models.size(), 1u);
}

TEST_F(ModelList, ABadEnvelopeOrDataGivesTheCodecsOwnError) {
  const std::string entry = Entry("p", "s", "b");
  // Envelope failures, such as empty text, trailing text, a non-object, a text or fractional code
  // and a numeric message, are mixed with data failures, such as wrong kinds, fractions in
  // integers and a total of 1e21, beyond any 64-bit integer. Each codec text must come through the
  // service unchanged.
  for (const std::string& body : std::vector<std::string>{
           std::string(""),
           std::string("not json"),
           std::string("{\"code\":200,\"data\":{}} trailing"),
           std::string("[]"),
           std::string(R"({"code":"200","data":{}})"),
           std::string(R"({"code":200.0,"data":{}})"),
           std::string(R"({"code":200,"message":5})"),
           "{\"code\":200,\"data\":[" + Model("m", entry) + "]}",
           std::string(R"({"code":200,"data":"models"})"),
           std::string(R"({"code":200,"data":{"models":{}}})"),
           std::string(R"({"code":200,"data":{"pages":"1"}})"),
           std::string(R"({"code":200,"data":{"total":1e21}})"),
           std::string(R"({"code":200,"data":{"models":[{"developing":1}]}})"),
           std::string(R"({"code":200,"data":{"models":[{"is_llm":"false"}]}})"),
           std::string(R"({"code":200,"data":{"models":[{"model_name":7}]}})"),
           std::string(R"({"code":200,"data":{"models":[{"model_domains":{}}]}})"),
           std::string(R"({"code":200,"data":{"models":[{"model_domains":[{"id":1.5}]}]}})"),
           std::string(
               R"({"code":200,"data":{"models":[{"performance_reference_info":[{"performance_reference_id":7.5}]}]}})"),
           std::string(R"({"code":200,"data":{"models":[{"performance_reference_info":[{"download_count":"3"}]}]}})"),
           std::string(R"({"code":200,"data":{"models":[{"performance_reference_info":[{"soc_name":true}]}]}})"),
           std::string(R"({"code":200,"data":{"models":[{"performance_reference_info":[7]}]}})"),
       }) {
    std::string want = CodecError(body);
    // Guards the case list, since a body that decoded would make the comparison below meaningless.
    ASSERT_NE(want, "<decodes>") << body;
    Peer models(test::kModelPort);
    models.On("GET", kModelListPath, Reply::Json(body));
    auto page = catalogue_service.ModelList("");
    ASSERT_FALSE(page) << body;
    EXPECT_EQ(page.error().text, want) << body;
    EXPECT_FALSE(want.empty()) << body;
  }
}

TEST_F(ModelList, NumbersPassThroughADouble) {
  Peer models(test::kModelPort);
  // pages 7.0 and total 7e0 give 7, and id 1e3 gives 1000. 9007199254740993, which is 2^53 + 1,
  // rounds through a double to 9007199254740992. Null counts stay empty while 0 stays 0.
  models.On(
      "GET", kModelListPath,
      Reply::Envelope(200, R"({"pages":7.0,"total":7e0,"models":[{"id":1e3,"performance_reference_info":[)"
                           R"({"performance_reference_id":9007199254740993,"download_count":null,"view_count":null},)"
                           R"({"download_count":0,"view_count":2.0}]}]})"));
  auto page = catalogue_service.ModelList("");
  ASSERT_TRUE(page) << page.error().text;
  EXPECT_EQ(page->pages, 7);
  EXPECT_EQ(page->total, 7);
  const ModelInfo& m = page->models.at(0);
  EXPECT_EQ(m.id, 1000);
  ASSERT_EQ(m.performance_references.size(), 2u);
  EXPECT_EQ(m.performance_references[0].performance_reference_id, 9007199254740992);
  EXPECT_EQ(m.performance_references[0].download_count, std::nullopt);
  EXPECT_EQ(m.performance_references[0].view_count, std::nullopt);
  EXPECT_EQ(m.performance_references[1].download_count, 0);
  EXPECT_EQ(m.performance_references[1].view_count, 2);
}

TEST_F(ModelList, KeysMatchWithoutRegardToCaseAndTheLastDuplicateWins) {
  Peer models(test::kModelPort);
  // MODEL_NAME and model_name both match the field, and the exact-case key wins. Of the two
  // identical soc_name keys, the later one, b, wins.
  models.On("GET", kModelListPath,
            Reply::Envelope(200, R"({"Models":[{"MODEL_NAME":"first","model_name":"exact",)"
                                 R"("Performance_Reference_Info":[{"soc_name":"a","soc_name":"b"}]}]})"));
  auto page = catalogue_service.ModelList("");
  ASSERT_TRUE(page) << page.error().text;
  const ModelInfo& m = page->models.at(0);
  EXPECT_EQ(m.model_name, "exact");
  EXPECT_EQ(m.performance_references.at(0).soc_name, "b");
}

TEST_F(ModelList, TakesAnEnormousCatalogueWhole) {
  // 10000 models with five references each give a body over 10 MiB, where 10u << 20 is 10485760
  // bytes. Chunked encoding means the service must read to the end of the stream, with no stated
  // length to rely on.
  constexpr int kModels = 10000;
  std::string list;
  for (int i = 0; i < kModels; ++i) {
    std::string entries;
    for (int k = 0; k < 5; ++k) {
      entries += (k ? "," : "") + Entry("p" + std::to_string(k), "Chip " + std::to_string(i), "b");
    }
    list += (i ? "," : "") + Model("model-" + std::to_string(i), entries);
  }
  Reply reply = Reply::Envelope(200, Page(list));
  ASSERT_GT(reply.body.size(), 10u << 20);
  reply.chunked = true;  // no stated length
  Peer models(test::kModelPort);
  models.On("GET", kModelListPath, reply);
  auto page = catalogue_service.ModelList("");
  ASSERT_TRUE(page) << page.error().text;
  ASSERT_EQ(page->models.size(), static_cast<std::size_t>(kModels));
  // Spot checks at the start, middle and end show that order and each model's own references are
  // kept.
  for (int i : {0, 4711, kModels - 1}) {
    const ModelInfo& m = page->models[i];
    EXPECT_EQ(m.model_name, "model-" + std::to_string(i));
    ASSERT_EQ(m.performance_references.size(), 5u);
    EXPECT_EQ(m.performance_references[4].precision_name, "p4");
    EXPECT_EQ(m.performance_references[4].soc_name, "Chip " + std::to_string(i));
  }
}

}  // namespace
}  // namespace velk
