// SPDX-License-Identifier: GPL-2.0-or-later
// The folders of src are floors: a file includes its own folder and the
// floors below it, never one above. The Linux back ends stand beside the
// seams they implement, include nothing but them, and only the window and
// the program entry wire them in. The simulator never reaches the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Floor {
  std::string_view folder;
  int level;  // higher stands above; folders of one level may include one another
};

constexpr std::array<Floor, 14> kFloors = {{
    {"app", 12},
    {"history/linux", 11},  // the history's stores: SQLite and PostgreSQL
    {"ui", 9},
    {"history", 9},         // the record, its seam and the listing, around the cycle
    {"cycle", 8},
    {"procedures", 7},
    {"net", 6},
    {"link", 6},
    {"hid", 6},
    {"devices", 5},
    {"state", 4},
    {"packages", 3},
    {"common", 2},
    {"host", 1},
}};

constexpr std::string_view kBackEnds = "host/linux";
constexpr std::string_view kSeams = "host";
// The folders that wire the back ends to the seams.
constexpr std::array<std::string_view, 2> kWiring = {"app", "ui"};

std::optional<int> LevelOf(std::string_view folder) {
  const auto* floor = std::find_if(kFloors.begin(), kFloors.end(),
                                   [folder](const Floor& f) { return f.folder == folder; });
  if (floor == kFloors.end()) return std::nullopt;
  return floor->level;
}

// Whether a file of folder `from` (below src) may include a header of folder `to`.
bool IncludeAllowed(std::string_view from, std::string_view to) {
  if (from == to) return true;
  if (to == kBackEnds) return std::find(kWiring.begin(), kWiring.end(), from) != kWiring.end();
  if (from == kBackEnds) return to == kSeams;
  const std::optional<int> fromLevel = LevelOf(from);
  const std::optional<int> toLevel = LevelOf(to);
  return fromLevel && toLevel && *toLevel <= *fromLevel;
}

struct Include {
  std::string file;    // the including file, below the source folder
  std::string folder;  // the folder of the included header, as the include names it
};

// The quoted includes that name a folder, of every source file below `root`.
std::vector<Include> IncludesBelow(const fs::path& root) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)/[^/"]+")");
  std::vector<Include> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
    std::ifstream in(path);
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
      if (std::regex_search(line, match, kInclude)) {
        found.push_back({fs::relative(path, root).generic_string(), match[1].str()});
      }
    }
  }
  return found;
}

std::string FolderOf(const std::string& file) { return fs::path(file).parent_path().generic_string(); }

const fs::path kSource = fs::path(ISP_SOURCE_DIR) / "src";

struct RuleCase {
  std::string_view from;
  std::string_view to;
  bool allowed;
};

class IncludeRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(IncludeRule, TellsDownFromUp) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(IncludeAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

INSTANTIATE_TEST_SUITE_P(Floors, IncludeRule,
                         ::testing::Values(RuleCase{"cycle", "link", true}, RuleCase{"link", "cycle", false},
                                           RuleCase{"hid", "link", true}, RuleCase{"common", "host", true},
                                           RuleCase{"host", "common", false}, RuleCase{"state", "packages", true},
                                           RuleCase{"packages", "state", false}, RuleCase{"ui", "cycle", true},
                                           RuleCase{"cycle", "ui", false}, RuleCase{"link", "link", true},
                                           RuleCase{"host/linux", "host", true},
                                           RuleCase{"host/linux", "hid", false},
                                           RuleCase{"host/linux", "packages", false},
                                           RuleCase{"host/linux", "common", false},
                                           RuleCase{"host", "host/linux", false},
                                           RuleCase{"cycle", "host/linux", false},
                                           RuleCase{"app", "host/linux", true}, RuleCase{"ui", "host/linux", true},
                                           RuleCase{"history/linux", "history", true},
                                           RuleCase{"history", "history/linux", false},
                                           RuleCase{"history", "state", true}, RuleCase{"cycle", "history", false},
                                           RuleCase{"app", "history/linux", true},
                                           RuleCase{"cycle", "nowhere", false}));

TEST(IncludeLayers, NoFileOfTheToolIncludesAFloorAboveIt) {
  const std::vector<Include> includes = IncludesBelow(kSource);
  ASSERT_FALSE(includes.empty()) << "no includes found below " << kSource;
  std::string upwards;
  for (const Include& include : includes) {
    if (!IncludeAllowed(FolderOf(include.file), include.folder)) {
      upwards += "\n  src/" + include.file + " includes " + include.folder + "/";
    }
  }
  EXPECT_TRUE(upwards.empty()) << "includes that run up the floors:" << upwards;
}

TEST(IncludeLayers, NoTwoFoldersIncludeEachOther) {
  std::set<std::pair<std::string, std::string>> edges;
  for (const Include& include : IncludesBelow(kSource)) {
    const std::string from = FolderOf(include.file);
    if (from != include.folder) edges.insert({from, include.folder});
  }
  ASSERT_FALSE(edges.empty());
  std::string circles;
  for (const auto& [from, to] : edges) {
    if (from < to && edges.count({to, from}) != 0) circles += "\n  " + from + " <-> " + to;
  }
  EXPECT_TRUE(circles.empty()) << "folders that include each other:" << circles;
}

TEST(IncludeLayers, TheSimulatorNeverReachesTheWindow) {
  const std::vector<Include> includes = IncludesBelow(fs::path(ISP_SOURCE_DIR) / "sim");
  ASSERT_FALSE(includes.empty());
  std::string reaching;
  for (const Include& include : includes) {
    const std::string top = include.folder.substr(0, include.folder.find('/'));
    if (top == "app" || top == "ui") reaching += "\n  sim/" + include.file + " includes " + include.folder + "/";
  }
  EXPECT_TRUE(reaching.empty()) << "the simulator includes the window:" << reaching;
}

}  // namespace
