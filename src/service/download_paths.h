// Where one download goes: names and paths, each worked out once from the
// file's URL and the directory the user named.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.h"

namespace velk {

// The text after the last "/" of the URL; the whole URL when it has none.
// A query or fragment is part of it.
std::string FileNameOf(std::string_view url);

// The file name less everything up to and including the first "trellane_".
std::string StoredName(std::string_view file_name);

// The home directory: HOME when it is an absolute path, otherwise the one
// the password database gives the effective user. Without an absolute one
// there is no home, and an error says so.
Result<std::string> HomeDir();

// The cache directory: the home directory joined with "/.cache/trellane".
Result<std::string> CacheDir();

// The directory a granted rename moves the file into.
inline constexpr std::string_view kModelDir = "/var/opt/trellane_models";

struct DownloadPaths {
  bool default_layout = true;  // no local directory: cache, then rename
  std::string file_name;
  std::string stored_name;
  std::string work_dir;    // created when missing; the file is written here
  std::string target_dir;  // named in the opening line; never created
  std::string temp_path;   // work_dir + stored name
  std::string final_path;  // target_dir + stored name
};

// Worked out once per download and handed to whatever needs a part of it.
// An empty local_dir means the default layout; only then is CacheDir asked,
// and its error is the only one.
Result<DownloadPaths> PlanDownload(std::string_view url, std::string_view local_dir);

// Where the file of one run's own, into which the body streams until it is
// complete, is made: this prefix, kPartLetters random letters, then
// kPartSuffix. A hidden name in the working directory, so that it can be
// renamed into place. The copy of the stored name in it is cut, never inside
// a UTF-8 sequence, so that the whole name fits `name_max` bytes.
std::string PartPrefix(std::string_view work_dir, std::string_view stored_name, std::size_t name_max = 255);
inline constexpr std::size_t kPartLetters = 6;
inline constexpr std::string_view kPartSuffix = ".part";

}  // namespace velk
