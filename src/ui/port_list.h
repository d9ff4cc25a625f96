#pragma once
// Rebuilding the port selector's list from the ports found, with the plugged-in and unplugged
// messages that tell the user what changed.
#include <string>
#include <vector>

namespace roamsync {

struct PortListUpdate {
  std::vector<std::string> items;     // display names "COM%3d", sorted, no duplicates
  std::vector<std::string> messages;  // one message box text per arrival or removal
};

// found: the port numbers in enumeration order. On the first rebuild, and for arrivals while
// the selector is empty, no message is given. An arrival is announced only when the number of
// ports grew; a removal whenever an item is gone.
PortListUpdate RebuildPortItems(const std::vector<std::string>& current_items, const std::vector<int>& found,
                                bool first_rebuild, int language);

}  // namespace roamsync
