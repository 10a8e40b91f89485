#include <string>
#include <vector>

#include "cli/root.h"
#include "util/http.h"
#include "util/standard_descriptors.h"

int main(int argc, char** argv) {
  velk::OpenClosedStandardDescriptors();

  // The service objects (service/services.h) exist from static
  // initialisation on; the HTTP library must be set up before any thread
  // starts.
  velk::http::GlobalInit();

  auto root = velk::root::NewRootCommand();
  return velk::root::Execute(*root, std::vector<std::string>(argv + 1, argv + argc));
}
