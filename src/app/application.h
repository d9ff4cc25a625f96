#pragma once
// What every program with the window sets up on its QApplication before the window exists.
namespace roamsync {

// The program's name for the task bar, "ROAMSYNCII". It is deliberately not set as the display
// name: Qt appends a display name to every window caption, and the caption must read
// "ROAMSYNC II" alone.
void ConfigureApplication();

}  // namespace roamsync
