#pragma once
// The file types a file dialog offers. Commands describe them the way the receiver's own PC
// tools always have: "description|pattern|description|pattern", patterns separated by ';',
// and a last item without a partner that is both description and pattern. Toolkits that show
// one line per type and filter by the patterns in the line's trailing parentheses need each
// pair folded into one entry, or every pattern turns up as a type of its own.
#include <string>
#include <string_view>
#include <vector>

namespace roamsync {

// The last entry of an open dialog: raw record images and files with an unusual extension can
// still be picked.
inline constexpr std::string_view kAllFilesEntry = "All files (*)";

// One entry per description, in order: "Description (pat1 pat2)". A description that already
// ends with exactly those patterns in parentheses is kept as it is. Blanks around items are
// dropped, and so are empty items.
std::vector<std::string> DialogFilterEntries(std::string_view filter);

// The entries of an open dialog: first the patterns of file_name when it holds a '*' (the
// name box of the dialog the commands were written for, e.g. "*.wpt;*.wp;*csv" becomes
// "*.wpt *.wp *csv"), then DialogFilterEntries, then kAllFilesEntry.
std::vector<std::string> OpenDialogFilterEntries(std::string_view filter, std::string_view file_name);

}  // namespace roamsync
