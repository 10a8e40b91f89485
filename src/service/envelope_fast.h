// The envelope's data by the fast JSON reader, apart from envelope.h so that
// only the catalogue's reading pulls in the parser's headers.
#pragma once

#include <optional>
#include <string>

#include "service/envelope.h"
#include "util/json/fast.h"

namespace velk {

// The data of an envelope read by the fast reader alone, or nothing when the
// body is to go the generic way (ReadEnvelope followed by DecodeData<T>); the
// sink may then have taken some items. When it gives anything, it gives what
// the generic way gives, with the code not looked at.
template <class T, class Item>
std::optional<T> TryReadEnvelopeDataFast(const std::string& body, json::ItemSink<Item>* sink) {
  return json::TryReadPayloadFast<EnvelopeFields, T>(body, sink);
}

}  // namespace velk
