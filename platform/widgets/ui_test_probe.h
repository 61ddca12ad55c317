// Private to the widget service's tests: what the backend suite (ui_backend_test.cpp) needs of
// a host. A probe reads back what the host shows and gives input as a user would; one probe per
// backend (ui_test_probe_headless.cpp, ui_test_probe_qt.cpp, ui_test_probe_win32.cpp), each
// linked into the test program of its backend.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/ui.h"

namespace platform::testing {

// A rectangle as the host shows it, in device pixels.
struct ShownRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const ShownRect&) const = default;
};

class UiProbe {
 public:
  virtual ~UiProbe() = default;

  // Starts the widget layer over (App().Reset(), Initialize).
  virtual void Reset() = 0;
  // Shows `form` (built, never shown) and makes it the active window, ready for input.
  virtual void Show(Form& form) = 0;
  // Lets the host's pending messages run.
  virtual void Settle() = 0;

  // ---- What the host shows.
  // The caption as shown (a form's title), each line break as '\n'.
  virtual std::string Text(const Control& control) = 0;
  // On the screen: the control and every parent shown.
  virtual bool Visible(const Control& control) = 0;
  virtual bool Enabled(const Control& control) = 0;
  // A child's rectangle in its parent's client area.
  virtual ShownRect Bounds(const Control& control) = 0;
  // A form's client area (width and height only).
  virtual ShownRect ClientArea(const Form& form) = 0;
  virtual bool Checked(const RadioButton& radio) = 0;
  virtual std::vector<std::string> Items(const CheckListBox& list) = 0;
  virtual bool ItemChecked(const CheckListBox& list, int index) = 0;
  virtual int ItemHeight(const CheckListBox& list) = 0;
  // The control that has the host's keyboard focus, or nullptr.
  virtual const Control* Focused(Form& form) = 0;

  // ---- Input, as a user gives it; the pending messages have run when these return.
  // A mouse click on a button or a radio button.
  virtual void Click(Control& control) = 0;
  // A mouse click on item `index` of a list: on its check box, or on its text.
  virtual void ClickItem(CheckListBox& list, int index, bool on_check_box) = 0;
  // The host's keyboard focus to `control` (a button, a radio button, a list).
  virtual void FocusOn(Control& control) = 0;
  // A key to the control with the keyboard focus (or to the window when none has it).
  virtual void PressKey(Key key) = 0;
  // Alt and a letter, to the control with the keyboard focus.
  virtual void PressAlt(char letter) = 0;
  // The user drags the window's frame to a new outer size.
  virtual void ResizeWindow(const Form& form, int outer_width, int outer_height) = 0;
};

// The probe of the backend this test program is linked with, and its name for the test names.
std::unique_ptr<UiProbe> MakeHostProbe();
const char* HostProbeName();

}  // namespace platform::testing
