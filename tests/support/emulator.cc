#include "support/emulator.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velk::test {

std::vector<std::string> CommandFor(const std::string& program) {
  std::vector<std::string> words;
  if (const char* emulator = std::getenv("VELK_TEST_EMULATOR")) {
    std::istringstream in(emulator);
    for (std::string word; in >> word;) words.push_back(word);
  }
  words.push_back(program);
  return words;
}

std::string PathDirFor(const std::string& program, const std::string& scratch) {
  const std::vector<std::string> words = CommandFor(program);
  const std::filesystem::path path(program);
  if (words.size() == 1) return path.parent_path().string();
  std::filesystem::create_directories(scratch);
  const std::string script = scratch + "/" + path.filename().string();
  std::ofstream out(script);
  out << "#!/bin/sh\nexec";
  for (const auto& word : words) out << " '" << word << "'";
  out << " \"$@\"\n";
  out.close();
  chmod(script.c_str(), 0755);
  return scratch;
}

}  // namespace velk::test
