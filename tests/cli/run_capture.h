// Runs a command tree in-process and captures what the parser writes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/execute.h"

namespace velk::test {

struct Captured {
  std::string out;
  std::string err;
  bool ok = false;
  int status = 0;     // the handler's exit status, when ok
  std::string error;  // the returned error's text
};

inline Captured RunTree(cli::Command& root, const std::vector<std::string>& args) {
  char* out_buf = nullptr;
  char* err_buf = nullptr;
  std::size_t out_len = 0, err_len = 0;
  std::FILE* out = open_memstream(&out_buf, &out_len);
  std::FILE* err = open_memstream(&err_buf, &err_len);
  auto status = cli::Run(root, args, {out, err});
  std::fclose(out);
  std::fclose(err);
  Captured c{std::string(out_buf, out_len), std::string(err_buf, err_len), status.has_value(), status.value_or(0),
             status ? "" : status.error().text};
  std::free(out_buf);
  std::free(err_buf);
  return c;
}

}  // namespace velk::test
