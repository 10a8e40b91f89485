/*
 * Plans where a download goes: the stored name is the URL's last segment minus everything through
 * the first "trellane_", placed under a working and a target directory (the home cache and
 * kModelDir when no directory is given). PartPrefix gives a hidden, length-capped prefix.
 */
#include "service/download_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "util/os/path.h"

namespace velk {

std::string FileNameOf(std::string_view url) {
  auto slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// "m_trellane_v1.bin" gives "v1.bin"; a name without the mark stays whole.
std::string StoredName(std::string_view file_name) {
  constexpr std::string_view kMark = "trellane_";
  auto at = file_name.find(kMark);
  return std::string(at == std::string_view::npos ? file_name : file_name.substr(at + kMark.size()));
}

Result<std::string> HomeDir() {
  // A relative home would put the cache under the working directory, where
  // the run's file could land on one of the user's own.
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer was too small, so it doubles from 16 KiB until the lookup fits or the
  // buffer reaches 1 MiB.
  while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  // found stays null when no entry exists; a relative pw_dir is refused like a relative HOME.
  if (found && found->pw_dir && found->pw_dir[0] == '/') return std::string(found->pw_dir);
  return Fail("Cannot find the home directory for the download cache: set HOME, or choose a directory with -d");
}

Result<std::string> CacheDir() {
  auto home = HomeDir();
  if (!home) return Fail(home.error());
  return JoinPath({*home, "/.cache/trellane"});
}

Result<DownloadPaths> PlanDownload(std::string_view url, std::string_view local_dir) {
  DownloadPaths p;
  p.default_layout = local_dir.empty();
  p.file_name = FileNameOf(url);
  p.stored_name = StoredName(p.file_name);
  if (p.default_layout) {
    auto cache = CacheDir();
    if (!cache) return Fail(cache.error());
    p.work_dir = *cache;
    p.target_dir = kModelDir;
  } else {
    p.work_dir = local_dir;
    // An absolute directory is named as given; a relative one cleaned.
    p.target_dir = local_dir.starts_with('/') ? std::string(local_dir) : CleanPath(local_dir);
  }
  p.temp_path = JoinPath({p.work_dir, p.stored_name});
  p.final_path = JoinPath({p.target_dir, p.stored_name});
  return p;
}

std::string PartPrefix(std::string_view work_dir, std::string_view stored_name, std::size_t name_max) {
  // "." + name + "." + letters + suffix
  const std::size_t added = 2 + kPartLetters + kPartSuffix.size();
  const std::size_t room = name_max > added ? name_max - added : 0;
  if (stored_name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stored_name[cut]) & 0xC0) == 0x80) --cut;
    stored_name = stored_name.substr(0, cut);
  }
  std::string hidden = ".";
  hidden += stored_name;
  return JoinPath({work_dir, hidden}) + ".";
}

}  // namespace velk
