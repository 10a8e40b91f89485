#include "service/download_paths.h"

#include <cstdlib>

#include "util/path.h"

namespace velk {

std::string FileNameOf(std::string_view url) {
  auto slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string StoredName(std::string_view file_name) {
  constexpr std::string_view kMark = "trellane_";
  auto at = file_name.find(kMark);
  return std::string(at == std::string_view::npos ? file_name : file_name.substr(at + kMark.size()));
}

std::string CacheDir() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return ".";
  return JoinPath({home, "/.cache/trellane"});
}

DownloadPaths PlanDownload(std::string_view url, std::string_view local_dir) {
  DownloadPaths p;
  p.default_layout = local_dir.empty();
  p.file_name = FileNameOf(url);
  p.stored_name = StoredName(p.file_name);
  if (p.default_layout) {
    p.work_dir = CacheDir();
    p.target_dir = kModelDir;
  } else {
    p.work_dir = local_dir;
    // An absolute directory is named as given; a relative one cleaned.
    p.target_dir = local_dir.starts_with('/') ? std::string(local_dir) : CleanPath(local_dir);
  }
  p.temp_path = JoinPath({p.work_dir, p.stored_name});
  p.final_path = JoinPath({p.target_dir, p.stored_name});
  p.part_prefix = PartPrefix(p.work_dir, p.stored_name);
  return p;
}

std::string PartPrefix(std::string_view work_dir, std::string_view stored_name) {
  return JoinPath({work_dir, "." + std::string(stored_name)}) + ".";
}

}  // namespace velk
