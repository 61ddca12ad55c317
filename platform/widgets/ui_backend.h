// Private to the widget service (platform/widgets/): the seam between the widget model
// (ui.cpp) and its backends (ui_headless.cpp, ui_qt.cpp, ui_win32.cpp). Only the model and the
// backends include this header.
//
// Every function in namespace platform::backend is defined by exactly one backend; a program
// links the model and one backend. All of them run on the GUI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/widgets/ui.h"

namespace platform {

// The host's counterpart of one control, owned by the control. The model calls Update after
// it has stored a new property value; the peer reads the value back from its control.
class UiPeer {
 public:
  virtual ~UiPeer() = default;
  virtual void Update(Property what) = 0;
  // Moves the host's keyboard focus to the control.
  virtual void Focus() {}
};

namespace backend {

struct Size {
  int width = 0;
  int height = 0;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Prepares the host (the application object of the toolkit); safe to call more than once.
void InitializeHost();
// The application's title changed (the task-bar text).
void TitleChanged(const std::string& title);

// Creates the host counterpart of `control` (its parent has one already, when it has a
// parent); nullptr when the backend needs none. The peer reads every property from `control`.
std::unique_ptr<UiPeer> CreatePeer(Control& control);

// The size `text` takes in `control`'s font, without wrapping; '\r', '\n' and "\r\n" each
// start a new line, and an empty text is one empty line.
Size MeasureText(const Control& control, const std::string& text);
// Outer size less client size of a new form, before the host has framed it.
Size DefaultFrame();
// The desktop area a form is centred in.
Rect Desktop();

// Application::Run's loop: shows `form`, has its activation fire once (Form::Activate) and
// dispatches messages until `app.terminated()` is seen with control back in the loop.
void RunLoop(Application& app, Form& form);
// Lets the pending messages run; re-entrant.
void ProcessPending();
// The terminate request was made; the loop ends when control returns to it.
void TerminateRequested();
// Application::Reset: forget the backend's own per-run state.
void ResetHost();

// A modal error box (error icon, title "Error", '\r' as line breaks). With kYesNo, Yes is the
// default and No the escape answer; closing the box answers kNo (kOk for an OK box).
MessageAnswer ShowErrorBox(const std::string& text, MessageButtons buttons);
void SoundBeep();

}  // namespace backend
}  // namespace platform
