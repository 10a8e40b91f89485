#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/root.h"
#include "util/http/client.h"
#include "util/os/output.h"
#include "util/os/standard_descriptors.h"

namespace {

int Run(int argc, char** argv) {
  // The service objects (service/services.h) exist from static
  // initialisation on; the HTTP library must be set up before any thread
  // starts.
  velk::http::GlobalInit();

  auto root = velk::cli::NewRootCommand();
  return velk::cli::Execute(*root, std::vector<std::string>(argv + 1, argv + argc));
}

// What is left when a step could not go on at all: it is told on standard
// error and the run fails, instead of ending in an abort.
int Unfinished(const std::string& why) {
  velk::Write(stderr, why + "\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  velk::OpenClosedStandardDescriptors();

  int status = 0;
  try {
    status = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Unfinished("out of memory");
  } catch (const std::exception& e) {
    return Unfinished(e.what());
  } catch (...) {
    return Unfinished("unexpected failure");
  }
  // Like the standard tools: output that could not be written fails the run.
  if (auto failure = velk::OutputFailure()) {
    velk::Write(stderr, *failure + "\n");
    return 1;
  }
  return status;
}
