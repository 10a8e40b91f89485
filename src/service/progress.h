// The service layer's downloader with its progress display: one per process.
#pragma once

#include <memory>

#include "service/progress_display.h"

namespace velk {

struct ps {
  // Drawn by the render task, fed by the download task.
  progress::ProgressDisplay pw;

  // The downloader's operations live here too: Download and notifyRename
  // (the downloader) and downloadFile (the download task).
};

// Makes the display with the settings it keeps for its whole life.
std::unique_ptr<ps> newPs();

// The one `ps` of the process, made at start-up and never replaced or freed
// (the render task may still be drawing while the process exits).
extern ps& progressDisplay;

}  // namespace velk
