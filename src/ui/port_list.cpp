/*
 * Turns the found port numbers into the selector's sorted, duplicate-free display names, and
 * collects one message for each port that appeared or disappeared compared with the current items.
 */
#include "ui/port_list.h"

#include <algorithm>
#include <set>

#include "link/port_map.h"
#include "ui/ui_text.h"

namespace roamsync {

PortListUpdate RebuildPortItems(const std::vector<std::string>& current_items, const std::vector<int>& found,
                                bool first_rebuild, int language) {
  auto in = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  const std::string check(UiTextIn(TextId::kCheckPort, language));
  PortListUpdate update;
  std::set<std::string> list;
  for (const int number : found) {
    const std::string name = PortDisplayName(number);
    list.insert(name);
    // Example: the items are {A} and found yields A and B; two found exceeds one item and B is
    // new, so one plugged-in message is added: the text, the bracketed name, a full stop, then the
    // check-port text.
    if (!first_rebuild && !current_items.empty() && !in(current_items, name) && found.size() > current_items.size()) {
      update.messages.push_back(std::string(UiTextIn(TextId::kDevicePluggedIn, language)) + "[" + name + "]." + check);
    }
  }
  if (!first_rebuild) {
    for (const auto& item : current_items) {
      if (list.count(item) == 0) {
        update.messages.push_back(std::string(UiTextIn(TextId::kDeviceUnplugged, language)) + "[" + item + "]." + check);
      }
    }
  }
  update.items.assign(list.begin(), list.end());
  return update;
}

}  // namespace roamsync
