// Runs the downloader on its own, as the get command runs it once it has the
// download URL: service start-up, then one download.
// Usage: velk_download_driver URL LOCAL_DIR   (LOCAL_DIR "" for the default layout)
// Exit status 0 when the file was downloaded, 1 on an error or a failed download.
#include <cstdio>
#include <string>

#include "service/services.h"
#include "util/http.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: velk_download_driver URL LOCAL_DIR\n", stderr);
    return 2;
  }
  velk::http::GlobalInit();
  velk::Downloader downloader(velk::account_service);
  auto result = downloader.Download(argv[1], argv[2]);
  if (!result) {
    std::fputs((result.error().text + "\n").c_str(), stdout);
    std::fflush(stdout);
    return 1;
  }
  return *result == velk::DownloadOutcome::kCompleted ? 0 : 1;
}
