// The catalogue reply: the streaming reader must give exactly what the
// envelope followed by the generic decoder gives, the same page or the same
// error text. Any difference aborts.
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
#include "util/envelope.h"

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
  } else if constexpr (velk::json::detail::IsVector<T>::value) {
    return SameList(a, b);
  } else {
    return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const velk::Result<velk::ModelPage> fast = velk::ReadModelPage(body);
  velk::Result<velk::ModelPage> generic = [&]() -> velk::Result<velk::ModelPage> {
    auto response = velk::ReadEnvelope(body);
    if (!response) return velk::Fail(response.error());
    return velk::DecodeData<velk::ModelPage>(*response);
  }();
  if (fast.has_value() != generic.has_value()) {
    std::fprintf(stderr, "streaming reader %s, generic decoder %s\n", fast ? "succeeds" : fast.error().text.c_str(),
                 generic ? "succeeds" : generic.error().text.c_str());
    std::abort();
  }
  if (fast ? !Same(*fast, *generic) : fast.error().text != generic.error().text) {
    std::fprintf(stderr, "streaming reader and generic decoder differ: %s | %s\n",
                 fast ? "page" : fast.error().text.c_str(), generic ? "page" : generic.error().text.c_str());
    std::abort();
  }
  return 0;
}
