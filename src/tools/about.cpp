/*
 * Shows the About box with the program, companion tool and firmware versions, fetching the tool's
 * version while none is kept. It also reports whether the prefix unlocks the service commands.
 */
#include "tools/about.h"

#include "tools/companion_tool.h"

namespace roamsync {

std::string AboutText(const std::string& tool_version, const std::string& firmware) {
  return "ROAMSYNCII:" + std::string(kApplicationVersion) + "\nRSX:" + tool_version + "\nFW:" + firmware;
}

bool AboutCommand(ToolContext& tool, const DeviceSession& session, Ui& ui, const std::string& prefix) {
  // While busy, nothing is asked or shown.
  if (ui.IsBusy()) return false;
  if (tool.version.empty()) {
    // A failed query keeps nothing: the next "About" asks again.
    const CompanionResult run = RunCompanionTool(tool, session, ui, ToolOp::kVersion, {}, "");
    if (run.code == 0 && !run.cancelled) tool.version = run.text;
  }
  ui.ShowMessage(AboutText(tool.version, session.version_text), "", MessageButtons::kOk);
  return prefix.find(kServiceAccessCode) != std::string::npos;
}

}  // namespace roamsync
