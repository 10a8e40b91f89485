// Reading the catalogue reply, the one reply that can run to tens of
// megabytes: its envelope, its page, and its models handed to a sink one by
// one as they are read.
#pragma once

#include <string>

#include "models/catalogue.h"
#include "util/error.h"

namespace velk {

// Takes the models of a catalogue page one by one, in the order of the
// reply, so that a caller that needs only a little of each never holds the
// whole page.
using ModelSink = json::ItemSink<ModelInfo>;

// The spare bytes the reader looks for beyond a body's size.
inline constexpr std::size_t kCatalogueReplyPadding = json::kFastReadPadding;

// Gives exactly what ReadEnvelope followed by DecodeData<ModelPage> gives
// (the same page, or the same error), with the code not looked at. With a
// sink the page's models go to it instead of into Models; after an error
// what it took is void. A body without the spare bytes is copied once first.
Result<ModelPage> ReadModelPage(const std::string& body, ModelSink* sink = nullptr);

}  // namespace velk
