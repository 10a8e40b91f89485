// The two JSON readers on the catalogue reply: the fast one must give
// exactly what the envelope followed by the generic decoder gives. Whenever
// the fast reader alone takes a text, the generic one must give the same
// page; the catalogue reader as a whole (the fast reader, else the generic
// one) must give the same page or the same error text, also when it hands
// the models to a sink. Any difference aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "models/catalogue.h"
#include "service/catalogue_reply.h"
#include "service/envelope.h"
#include "service/envelope_fast.h"

namespace {

template <class T>
bool Same(const T& a, const T& b);

template <class T>
bool SameList(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!Same(a[i], b[i])) return false;
  }
  return true;
}

template <class T>
bool Same(const T& a, const T& b) {
  if constexpr (velk::json::Record<T>) {
    return std::apply([&](const auto&... f) { return (Same(a.*(f.member), b.*(f.member)) && ...); }, T::kFields);
  } else if constexpr (velk::json::IsVector<T>::value) {
    return SameList(a, b);
  } else {
    return a == b;
  }
}

class Collect final : public velk::ModelSink {
 public:
  void Take(velk::ModelInfo model) override { models.push_back(std::move(model)); }
  void Restart() override { models.clear(); }
  std::vector<velk::ModelInfo> models;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Read in place, as a reply body is: the parser's spare bytes allocated.
  std::string body;
  body.reserve(size + velk::kCatalogueReplyPadding);
  body.assign(reinterpret_cast<const char*>(data), size);
  velk::Result<velk::ModelPage> generic = [&]() -> velk::Result<velk::ModelPage> {
    auto response = velk::ReadEnvelope(body);
    if (!response) return velk::Fail(response.error());
    return velk::DecodeData<velk::ModelPage>(*response);
  }();

  if (auto quick = velk::TryReadEnvelopeDataFast<velk::ModelPage>(body, static_cast<velk::ModelSink*>(nullptr));
      quick && !(generic && Same(*quick, *generic))) {
    std::fprintf(stderr, "the quick route takes a text the generic route reads otherwise: %s\n",
                 generic ? "another page" : generic.error().text.c_str());
    std::abort();
  }

  Collect sink;
  velk::Result<velk::ModelPage> streamed = velk::ReadModelPage(body, &sink);
  if (streamed) streamed->models = std::move(sink.models);
  if (streamed.has_value() != generic.has_value() ||
      (streamed ? !Same(*streamed, *generic) : streamed.error().text != generic.error().text)) {
    std::fprintf(stderr, "the reader with a sink and the generic decoder differ\n");
    std::abort();
  }

  const velk::Result<velk::ModelPage> fast = velk::ReadModelPage(body);
  if (fast.has_value() != generic.has_value()) {
    std::fprintf(stderr, "the reader %s, the generic decoder %s\n", fast ? "succeeds" : fast.error().text.c_str(),
                 generic ? "succeeds" : generic.error().text.c_str());
    std::abort();
  }
  if (fast ? !Same(*fast, *generic) : fast.error().text != generic.error().text) {
    std::fprintf(stderr, "the reader and the generic decoder differ: %s | %s\n",
                 fast ? "page" : fast.error().text.c_str(), generic ? "page" : generic.error().text.c_str());
    std::abort();
  }
  return 0;
}
