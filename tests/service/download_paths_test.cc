#include "service/download_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

namespace velk {
namespace {

TEST(StoredName, DropsEverythingUpToTheFirstMark) {
  struct Case {
    std::string file_name, want;
  };
  for (const Case& c : std::vector<Case>{
           {"model_trellane_demo.bin", "demo.bin"},
           {"demo.bin", "demo.bin"},
           {"trellane_demo.bin", "demo.bin"},
           {"a_trellane_b_trellane_c.bin", "b_trellane_c.bin"},
           {"trellane_", ""},
           {"x_trellane_", ""},
           {"Trellane_demo.bin", "Trellane_demo.bin"},
           {"trellanedemo.bin", "trellanedemo.bin"},
           {"", ""},
       }) {
    EXPECT_EQ(StoredName(c.file_name), c.want) << c.file_name;
  }
}

TEST(FileNameOf, TakesTheLastSegmentWithItsQuery) {
  EXPECT_EQ(FileNameOf("http://h/a/model_trellane_demo.bin"), "model_trellane_demo.bin");
  EXPECT_EQ(FileNameOf("http://h/a/m.bin?sig=1/2#f"), "2#f");
  EXPECT_EQ(FileNameOf("http://h/a/m.bin?sig=x#frag"), "m.bin?sig=x#frag");
  EXPECT_EQ(FileNameOf("http://h/a/"), "");
  EXPECT_EQ(FileNameOf("noslash.bin"), "noslash.bin");
}

// Sets or unsets HOME for the length of a scope.
class ScopedHome {
 public:
  explicit ScopedHome(std::optional<std::string> value) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    if (value) {
      setenv("HOME", value->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  ~ScopedHome() {
    if (old_) {
      setenv("HOME", old_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(CacheDir, HomeCacheOrCurrentDirectory) {
  {
    ScopedHome home("/home/u");
    EXPECT_EQ(CacheDir(), "/home/u/.cache/trellane");
  }
  {
    ScopedHome home("/home/u/");
    EXPECT_EQ(CacheDir(), "/home/u/.cache/trellane");
  }
  {
    ScopedHome home("");
    EXPECT_EQ(CacheDir(), ".");
  }
  {
    ScopedHome home(std::nullopt);
    EXPECT_EQ(CacheDir(), ".");
  }
}

TEST(PartPrefix, AHiddenNameBesideTheStoredOne) {
  EXPECT_EQ(PartPrefix("/home/u/.cache/trellane", "demo.bin"), "/home/u/.cache/trellane/.demo.bin.");
  EXPECT_EQ(PartPrefix("./a//b/../m/", "demo.bin"), "a/m/.demo.bin.");
  EXPECT_EQ(PartPrefix(".", "demo.bin"), ".demo.bin.");
  EXPECT_EQ(PartPrefix("models", "x.bin?v=2"), "models/.x.bin?v=2.");
  EXPECT_EQ(kPartSuffix, ".part");
}

TEST(PlanDownload, NamesAndPathsOfBothLayouts) {
  struct Case {
    std::optional<std::string> home;
    std::string url, local_dir;
    DownloadPaths want;
  };
  const std::string url = "http://h/files/model_trellane_demo.bin";
  for (const Case& c : std::vector<Case>{
           {"/home/u",
            url,
            "",
            {true, "model_trellane_demo.bin", "demo.bin", "/home/u/.cache/trellane", "/var/opt/trellane_models",
             "/home/u/.cache/trellane/demo.bin", "/var/opt/trellane_models/demo.bin"}},
           {std::nullopt,
            url,
            "",
            {true, "model_trellane_demo.bin", "demo.bin", ".", "/var/opt/trellane_models", "demo.bin",
             "/var/opt/trellane_models/demo.bin"}},
           {"/home/u",
            url,
            "models/",
            {false, "model_trellane_demo.bin", "demo.bin", "models/", "models", "models/demo.bin", "models/demo.bin"}},
           {"/home/u",
            url,
            "./a//b/../m/",
            {false, "model_trellane_demo.bin", "demo.bin", "./a//b/../m/", "a/m", "a/m/demo.bin", "a/m/demo.bin"}},
           {"/home/u",
            url,
            "/data/m/",
            {false, "model_trellane_demo.bin", "demo.bin", "/data/m/", "/data/m/", "/data/m/demo.bin",
             "/data/m/demo.bin"}},
           {"/home/u", "http://h/files/", "/data/m", {false, "", "", "/data/m", "/data/m", "/data/m", "/data/m"}},
       }) {
    ScopedHome home(c.home);
    DownloadPaths got = PlanDownload(c.url, c.local_dir);
    std::string label = c.url + " | " + c.local_dir;
    EXPECT_EQ(got.default_layout, c.want.default_layout) << label;
    EXPECT_EQ(got.file_name, c.want.file_name) << label;
    EXPECT_EQ(got.stored_name, c.want.stored_name) << label;
    EXPECT_EQ(got.work_dir, c.want.work_dir) << label;
    EXPECT_EQ(got.target_dir, c.want.target_dir) << label;
    EXPECT_EQ(got.temp_path, c.want.temp_path) << label;
    EXPECT_EQ(got.final_path, c.want.final_path) << label;
    EXPECT_EQ(got.part_prefix, PartPrefix(c.want.work_dir, c.want.stored_name)) << label;
  }
}

}  // namespace
}  // namespace velk
