// ctest-labels: threads
#include "service/download_paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace velk {
namespace {

// Exercises the path helpers a download relies on: StoredName and FileNameOf turn a URL into the
// name a file is kept under, and CacheDir and HomeDir pick the cache root from HOME or else the
// password database. PartPrefix builds the hidden name a run streams into, and PlanDownload
// combines all of them into one DownloadPaths, either for the default cache layout or for a given
// local directory. The tests that change HOME go through ScopedHome. ScopedHome alters the
// environment of the whole process, so nothing else may read HOME while one of these tests runs.
TEST(StoredName, DropsEverythingUpToTheFirstMark) {
  struct Case {
    std::string file_name, want;
  };
  // The mark is the exact text "trellane_", matched case-sensitively, and only its first
  // occurrence counts. So "a_trellane_b_trellane_c.bin" keeps "b_trellane_c.bin", a name without
  // the mark stays whole, and a name that ends at the mark gives an empty stored name.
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
  // The last slash wins even inside a query, so "?sig=1/2#f" leaves only "2#f". Neither the query
  // nor the fragment is stripped.
  EXPECT_EQ(FileNameOf("http://h/a/m.bin?sig=1/2#f"), "2#f");
  EXPECT_EQ(FileNameOf("http://h/a/m.bin?sig=x#frag"), "m.bin?sig=x#frag");
  // A trailing slash gives an empty name; the last PlanDownload case below shows that every path
  // then becomes the directory itself.
  EXPECT_EQ(FileNameOf("http://h/a/"), "");
  EXPECT_EQ(FileNameOf("noslash.bin"), "noslash.bin");
}

// Sets or unsets HOME for the length of a scope.
class ScopedHome {
 public:
  explicit ScopedHome(std::optional<std::string> value) {
    // The earlier value is saved before the change, so the destructor can restore it, or unset
    // HOME again if it was unset.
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

// The effective user's home in the password database, or empty.
std::string DatabaseHome() {
  // The expected fallback is the entry of the effective user, so HomeDir has to resolve that same
  // user for the comparisons below to hold.
  const passwd* entry = getpwuid(geteuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

TEST(CacheDir, UnderAnAbsoluteHomeElseThePasswordDatabases) {
  {
    ScopedHome home("/home/u");
    EXPECT_EQ(CacheDir().value_or(""), "/home/u/.cache/trellane");
  }
  {
    // A trailing slash on HOME is dropped, not doubled, before ".cache" is appended.
    ScopedHome home("/home/u/");
    EXPECT_EQ(CacheDir().value_or(""), "/home/u/.cache/trellane");
  }
  const std::string database = DatabaseHome();
  // The fallback cases need an absolute home in the database to compare against, so the test skips
  // without one.
  if (!database.starts_with('/')) GTEST_SKIP() << "no absolute home for this user in the password database";
  // An empty, unset or relative HOME is refused in every case and falls back to the database home.
  for (std::optional<std::string> home : {std::optional<std::string>(""), std::optional<std::string>(),
                                          std::optional<std::string>("rel"), std::optional<std::string>("./x")}) {
    ScopedHome scoped(home);
    EXPECT_EQ(HomeDir().value_or(""), database) << home.value_or("(unset)");
    EXPECT_EQ(CacheDir().value_or(""), database + "/.cache/trellane") << home.value_or("(unset)");
  }
}

TEST(PartPrefix, AHiddenNameBesideTheStoredOne) {
  EXPECT_EQ(PartPrefix("/home/u/.cache/trellane", "demo.bin"), "/home/u/.cache/trellane/.demo.bin.");
  // The directory is normalised lexically: "./a//b/../m/" becomes "a/m", and "." disappears,
  // leaving a bare relative name.
  EXPECT_EQ(PartPrefix("./a//b/../m/", "demo.bin"), "a/m/.demo.bin.");
  EXPECT_EQ(PartPrefix(".", "demo.bin"), ".demo.bin.");
  EXPECT_EQ(PartPrefix("models", "x.bin?v=2"), "models/.x.bin?v=2.");
  EXPECT_EQ(kPartSuffix, ".part");
}

// "." + name + "." + six letters + ".part" stays within the name limit; the
// copy of the stored name is cut before a whole character.
TEST(PartPrefix, ALongNameIsCutToFitTheLimit) {
  struct Case {
    std::string stored;
    std::size_t name_max;
    std::string kept;
  };
  const std::string e_acute = "\xc3\xa9", euro = "\xe2\x82\xac";
  // With name_max 255, a full name is 1 + kept + 1 + 6 + 5 bytes, so kept may hold at most 242
  // bytes. A two-byte é starting at byte 241 would end at byte 243, so it is dropped whole;
  // starting at byte 240 it fits. A three-byte euro fits only from byte 239. With a limit of 20,
  // there is room for 20 - 13 = 7 bytes, which gives "demo.bi".
  for (const Case& c : std::vector<Case>{
           {std::string(242, 'a'), 255, std::string(242, 'a')},
           {std::string(243, 'a'), 255, std::string(242, 'a')},
           {std::string(255, 'a'), 255, std::string(242, 'a')},
           {std::string(241, 'a') + e_acute + "x", 255, std::string(241, 'a')},
           {std::string(240, 'a') + e_acute + "x", 255, std::string(240, 'a') + e_acute},
           {std::string(240, 'a') + euro + "x", 255, std::string(240, 'a')},
           {std::string(239, 'a') + euro + "x", 255, std::string(239, 'a') + euro},
           {"demo.bin", 20, "demo.bi"},
       }) {
    const std::string prefix = PartPrefix("/d", c.stored, c.name_max);
    EXPECT_EQ(prefix, "/d/." + c.kept + ".") << c.stored.size() << " in " << c.name_max;
    // Subtracting 3 removes "/d/". The 13 is the length of a name that keeps nothing of the stored
    // name, and it is the floor the check accepts when name_max is smaller.
    EXPECT_LE(prefix.size() - 3 + kPartLetters + kPartSuffix.size(), std::max<std::size_t>(c.name_max, 13));
  }
}

TEST(PlanDownload, NamesAndPathsOfBothLayouts) {
  struct Case {
    std::optional<std::string> home;
    std::string url, local_dir;
    DownloadPaths want;
  };
  const std::string url = "http://h/files/model_trellane_demo.bin";
  // In the default layout, temp_path lies in the cache under HOME and final_path lies in the
  // system directory. With a local directory, work_dir keeps the text as given, while the other
  // paths are normalised (an absolute directory keeps its trailing slash), and temp_path equals
  // final_path.
  for (const Case& c : std::vector<Case>{
           {"/home/u",
            url,
            "",
            {true, "model_trellane_demo.bin", "demo.bin", "/home/u/.cache/trellane", "/var/opt/trellane_models",
             "/home/u/.cache/trellane/demo.bin", "/var/opt/trellane_models/demo.bin"}},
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
    auto planned = PlanDownload(c.url, c.local_dir);
    std::string label = c.url + " | " + c.local_dir;
    // ASSERT rather than EXPECT, because the checks below dereference the result.
    ASSERT_TRUE(planned) << label;
    const DownloadPaths& got = *planned;
    EXPECT_EQ(got.default_layout, c.want.default_layout) << label;
    EXPECT_EQ(got.file_name, c.want.file_name) << label;
    EXPECT_EQ(got.stored_name, c.want.stored_name) << label;
    EXPECT_EQ(got.work_dir, c.want.work_dir) << label;
    EXPECT_EQ(got.target_dir, c.want.target_dir) << label;
    EXPECT_EQ(got.temp_path, c.want.temp_path) << label;
    EXPECT_EQ(got.final_path, c.want.final_path) << label;
  }
}

}  // namespace
}  // namespace velk
