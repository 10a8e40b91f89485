/*
 * Reads a catalogue reply with the fast reader first, falling back to general envelope decoding,
 * and feeds any sink the models either way.
 */
#include "service/catalogue_reply.h"

#include <utility>

#include "service/envelope.h"
#include "service/envelope_fast.h"

namespace velk {

Result<ModelPage> ReadModelPage(const std::string& body, ModelSink* sink) {
  if (auto page = TryReadEnvelopeDataFast<ModelPage>(body, sink)) return std::move(*page);
  // Restarted before the fallback, since the fast attempt may already have fed it.
  if (sink) sink->Restart();
  auto envelope = ReadEnvelope(body);
  if (!envelope) return Fail(envelope.error());
  auto page = DecodeData<ModelPage>(*envelope);
  if (!page) return Fail(page.error());
  if (sink) {
    for (ModelInfo& model : page->models) sink->Take(std::move(model));
    page->models.clear();
  }
  return page;
}

}  // namespace velk
