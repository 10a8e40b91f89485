#include <string>
#include <vector>

#include "cli/root.h"

int main(int argc, char** argv) {
  // Service layer start-up goes here, before the commands are attached
  // (added by the change that brings the service layer).

  velk::root::InitDownload();
  velk::root::InitLogin();
  velk::root::InitNode();
  velk::root::InitModels();

  velk::root::Execute(std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}
