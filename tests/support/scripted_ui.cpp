/*
 * Records each message box's text and caption and answers with the next queued answer; NextPath
 * hands out queued dialog answers the same way.
 */
#include "support/scripted_ui.h"

namespace roamsync::testing {

MessageAnswer ScriptedUi::ShowMessage(std::string_view text, std::string_view caption, MessageButtons buttons) {
  messages.emplace_back(text);
  captions.emplace_back(caption);
  if (!answers.empty()) {
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return buttons == MessageButtons::kYesNo ? MessageAnswer::kYes : MessageAnswer::kOk;
}

std::optional<std::string> ScriptedUi::NextPath() {
  // An empty queue answers like a cancelled dialog, with no path.
  if (paths.empty()) return std::nullopt;
  auto path = paths.front();
  paths.pop_front();
  return path;
}

}  // namespace roamsync::testing
