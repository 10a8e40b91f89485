/*
 * Builds the one ps of the process with fixed display settings; it is released and never freed.
 */
#include "service/progress.h"

namespace velk {

std::unique_ptr<ps> newPs() {
  return std::unique_ptr<ps>(new ps{progress::ProgressDisplay(progress::DisplaySettings{
      .autoStop = true,
      .barLength = 25,
      .redrawEvery = std::chrono::milliseconds(250),
      .width = {},
  })});
}

ps& progressDisplay = *newPs().release();

}  // namespace velk
