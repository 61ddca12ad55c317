// What the setup program asks of the desktop around its window: whether a window can be
// opened at all, the program's icon, and a folder chooser. One backend per host, chosen by
// CMake (desktop_qt.cpp, desktop_win32.cpp).
#pragma once

#include <optional>
#include <string>

namespace app {

// Whether the program can open a window here; asked before the application object exists.
// When it cannot, `why` holds the line for standard error: that no window could be opened,
// and how to see one.
bool CanOpenWindow(std::string& why);

// Gives the program's windows its icon (title bar, task bar) and ties them to its desktop
// entry. Call after the application object is initialised.
void SetProgramIcon();

// Asks for a folder with the desktop's own folder chooser, titled `title`; returns the
// folder chosen as its full host path in UTF-8, for platform::ChosenPath, or nullopt when the user
// cancelled (or the chooser could not be shown). Call after the application object is initialised.
std::optional<std::string> ChooseFolder(const std::string& title);

}  // namespace app
