#include "ui/dialog_filter.h"

namespace roamsync {

namespace {
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// "*.wpt; *.wp" -> "*.wpt *.wp": the dialogs want patterns apart by blanks.
std::string Patterns(std::string_view list) {
  std::string joined;
  for (const std::string_view part : Split(list, ';')) {
    const std::string_view pattern = Trimmed(part);
    if (pattern.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += pattern;
  }
  return joined;
}

// The description with the patterns in its trailing parentheses, the way the dialogs read them.
// Parentheses that name the same patterns in another spelling ("(*.a;*.b)") are rewritten;
// parentheses that name others stay as text, and the patterns follow them.
std::string Entry(std::string_view description, const std::string& patterns) {
  if (description.ends_with(')')) {
    if (const auto open = description.rfind('('); open != std::string_view::npos) {
      const std::string_view inside = description.substr(open + 1, description.size() - open - 2);
      if (Patterns(inside) == patterns) return std::string(description.substr(0, open)) + "(" + patterns + ")";
    }
  }
  return std::string(description) + " (" + patterns + ")";
}
}  // namespace

std::vector<std::string> DialogFilterEntries(std::string_view filter) {
  std::vector<std::string_view> items;
  for (const std::string_view item : Split(filter, '|')) {
    if (!Trimmed(item).empty()) items.push_back(Trimmed(item));
  }
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < items.size(); i += 2) {
    const std::string_view description = items[i];
    const std::string patterns = Patterns(i + 1 < items.size() ? items[i + 1] : description);
    if (patterns.empty()) continue;
    entries.push_back(Entry(description, patterns));
  }
  return entries;
}

std::vector<std::string> OpenDialogFilterEntries(std::string_view filter, std::string_view file_name) {
  std::vector<std::string> entries;
  if (file_name.find('*') != std::string_view::npos) {
    if (std::string patterns = Patterns(file_name); !patterns.empty()) entries.push_back(std::move(patterns));
  }
  for (std::string& entry : DialogFilterEntries(filter)) entries.push_back(std::move(entry));
  entries.emplace_back(kAllFilesEntry);
  return entries;
}

}  // namespace roamsync
