#include <string>
#include <vector>

#include "cli/root.h"
#include "service/auth.h"
#include "util/http.h"
#include "util/standard_descriptors.h"

int main(int argc, char** argv) {
  velk::OpenClosedStandardDescriptors();

  // The service objects (AuthService, TrellaneService, NodeService,
  // progressDisplay) exist from static initialisation on; the HTTP library
  // must be set up before any thread starts.
  velk::http::GlobalInit();
  velk::AuthService = velk::newAuth();

  velk::root::InitDownload();
  velk::root::InitLogin();
  velk::root::InitNode();
  velk::root::InitModels();

  velk::root::Execute(std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}
