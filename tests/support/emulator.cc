#include "support/emulator.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velk::test {
namespace {

// The machine an ELF file is built for, or -1 for any other file. Both
// architectures in question store the header little-endian.
int ElfMachine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[20] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header,
                                                                              "\x7f"
                                                                              "ELF",
                                                                              4) != 0) {
    return -1;
  }
  return header[18] | header[19] << 8;
}

}  // namespace

std::vector<std::string> CommandFor(const std::string& program) {
  std::vector<std::string> words;
  if (const char* emulator = std::getenv("VELK_TEST_EMULATOR")) {
    std::istringstream in(emulator);
    for (std::string word; in >> word;) words.push_back(word);
  }
  // The emulator is a program of the machine itself (the test may well run
  // under it, so its own file tells nothing): programs built for another
  // machine than the emulator's go through it.
  const int machine = ElfMachine(program);
  if (words.empty() || machine < 0 || machine == ElfMachine(words.front())) words.clear();
  words.push_back(program);
  return words;
}

std::string CommandLineFor(const std::string& program) {
  std::string line;
  for (const auto& word : CommandFor(program)) line += (line.empty() ? "" : " ") + word;
  return line;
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
