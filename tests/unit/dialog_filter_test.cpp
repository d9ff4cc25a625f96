/*
 * Checks how a dialog filter string of descriptions and patterns, separated by '|', becomes the
 * entries a file dialog lists. DialogFilterEntries gives one entry per file type.
 * OpenDialogFilterEntries builds on that list for open dialogs, putting the file-name box's
 * patterns first and kAllFilesEntry last.
 */
#include <gtest/gtest.h>

#include "ui/dialog_filter.h"

namespace roamsync {
namespace {

using Entries = std::vector<std::string>;

// A description keeps its parentheses when they already name its patterns; otherwise the patterns
// are appended in parentheses. Semicolons between patterns become blanks, so "*.plt; *.tk" yields
// "(*.plt *.tk)". An unpaired last item serves as both description and pattern.
TEST(DialogFilter, PairsFoldIntoOneEntryEach) {
  struct Case {
    const char* legend;
    std::string_view filter;
    Entries entries;
  } cases[] = {
      {"pairs, a lone last item and blanks around items",
       "OziExplorer Waypoint Files (*.wpt)|*.wpt|Waypoint+(*.wp) |*.wp|*.csv",
       {"OziExplorer Waypoint Files (*.wpt)", "Waypoint+(*.wp)", "*.csv (*.csv)"}},
      {"a blank after a pattern", "Oziexplorer route files (*.rte)|*.rte |Waypoint+ route files(*.rt)|*.rt",
       {"Oziexplorer route files (*.rte)", "Waypoint+ route files(*.rt)"}},
      {"a description without parentheses", "Sprite PX48 data file|*.dat", {"Sprite PX48 data file (*.dat)"}},
      {"parentheses that name other patterns stay text", "Tracks (*.plt)|*.tk", {"Tracks (*.plt) (*.tk)"}},
      {"several patterns of one type", "Tracks (*.plt;*.tk)|*.plt; *.tk", {"Tracks (*.plt *.tk)"}},
      {"empty items are no types", "|Waypoints|*.wpt||", {"Waypoints (*.wpt)"}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DialogFilterEntries(c.filter), c.entries) << c.legend;
}

// The name box adds a leading entry only when its text holds a wildcard, with semicolons turned
// into blanks and odd patterns such as "*csv" kept as written.
TEST(DialogFilter, OpenDialogsLeadWithTheNameBoxPatternsAndEndWithAllFiles) {
  struct Case {
    const char* legend;
    std::string_view filter;
    std::string_view file_name;
    Entries entries;
  } cases[] = {
      {"the waypoint upload", "OziExplorer Waypoint Files (*.wpt)|*.wpt|Waypoint+(*.wp) |*.wp|*.csv", "*.wpt;*.wp;*csv",
       {"*.wpt *.wp *csv", "OziExplorer Waypoint Files (*.wpt)", "Waypoint+(*.wp)", "*.csv (*.csv)",
        std::string(kAllFilesEntry)}},
      {"a name without a wildcard is a name, no type", "Config files (*.dat)|*.dat", "ROAMSYNC II.DAT",
       {"Config files (*.dat)", std::string(kAllFilesEntry)}},
      {"no name", "Config files (*.dat)|*.dat", "", {"Config files (*.dat)", std::string(kAllFilesEntry)}},
      {"no filter", "", "*.plt", {"*.plt", std::string(kAllFilesEntry)}},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenDialogFilterEntries(c.filter, c.file_name), c.entries) << c.legend;
}

}  // namespace
}  // namespace roamsync
