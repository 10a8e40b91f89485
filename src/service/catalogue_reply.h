// Reading the catalogue reply, the one reply that can run to tens of
// megabytes, with simdjson's On-Demand parser straight into the records.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "models/catalogue.h"
#include "util/error.h"

namespace velk {

// Takes the models of a catalogue page one by one, in the order of the
// reply, as they are read, so that a caller that needs only a little of
// each never holds the whole page.
class ModelSink {
 public:
  virtual ~ModelSink() = default;
  virtual void Take(ModelInfo model) = 0;
  // The models taken so far are void: the reply is read afresh.
  virtual void Restart() = 0;
};

// The spare bytes the parser reads past the end of a text. A body whose
// buffer has them allocated beyond its size is parsed where it lies.
inline constexpr std::size_t kCatalogueReplyPadding = 64;

// Gives exactly what ReadEnvelope followed by DecodeData<ModelPage> gives
// (the same page, or the same error), with the code not looked at. With a
// sink the page's models go to it instead of into Models; after an error
// what it took is void. A body without the spare bytes is copied once first.
Result<ModelPage> ReadModelPage(const std::string& body, ModelSink* sink = nullptr);

namespace detail {

// The quick route alone: the page, or nothing when the text is to go the
// generic way (it fails, repeats a field, or is something simdjson refuses);
// the sink may then have taken some models.
std::optional<ModelPage> ReadModelPageQuickly(const std::string& body, ModelSink* sink = nullptr);

}  // namespace detail
}  // namespace velk
