// The Win32 widget backend's outward names: what a program that drives the window from outside
// (a test driver, an accessibility tool) needs to find the window and its controls. No Windows
// headers here; the backend itself is ui_win32.cpp.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {
class Control;
}

namespace platform::win32 {

// Window classes of the backend's own: a form (a top-level window) and a panel.
inline constexpr char kFormClassName[] = "TabrivantForm";
inline constexpr char kPanelClassName[] = "TabrivantPanel";
// The native classes behind the other controls.
inline constexpr char kLabelClassName[] = "STATIC";
inline constexpr char kButtonClassName[] = "BUTTON";  // push buttons and radio buttons
inline constexpr char kCheckListClassName[] = "LISTBOX";

// Control IDs (GetDlgCtrlID) lie in [kFirstControlId, kFirstControlId + kControlIdCount), clear
// of IDOK, IDCANCEL and the message box's own IDs.
inline constexpr int kFirstControlId = 0x1000;
inline constexpr int kControlIdCount = 0x6000;

// The ID of the child window that shows the control named `name`: GetDlgItem(parent, id) finds
// it. Derived from the name alone (FNV-1a), so it does not depend on the order of creation.
constexpr int ControlId(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return kFirstControlId + static_cast<int>(hash % static_cast<std::uint32_t>(kControlIdCount));
}

// A check list box keeps each item's mark in the item's data as well (LB_GETITEMDATA): 1 for a
// checked item, 0 for an unchecked one.
inline constexpr std::intptr_t kItemChecked = 1;
inline constexpr std::intptr_t kItemUnchecked = 0;

// The window (an HWND) that shows `control`, or nullptr while the control has none (before
// Application::Run or Control::Realize). For tests.
void* WindowOf(const Control& control);

}  // namespace platform::win32
