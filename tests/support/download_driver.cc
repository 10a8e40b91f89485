// Runs the downloader on its own, the way the get command does: service
// start-up, then one download, whose error is printed as the command prints it.
// Usage: velk_download_driver URL LOCAL_DIR   (LOCAL_DIR "" for the default layout)
// Exit status 0 when the file was downloaded, 1 on a failure. Memory that
// runs out ends it as it ends velk: "out of memory" on stderr, status 1.
#include <cstdio>
#include <new>
#include <string>

#include "service/services.h"
#include "util/http/client.h"
#include "util/os/output.h"
#include "util/text/terminal_text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: velk_download_driver URL LOCAL_DIR\n", stderr);
    return 2;
  }
  velk::http::GlobalInit();
  velk::Downloader downloader(velk::account_service);
  try {
    if (auto done = downloader.Download(argv[1], argv[2]); !done) {
      velk::Write(stdout, velk::ShownOn(stdout, done.error().text) + "\n");
      return 1;
    }
  } catch (const std::bad_alloc&) {
    std::fputs("out of memory\n", stderr);
    return 1;
  }
  return 0;
}
