// The headless widget backend, for tests and command-line tools: no window at all.
//
// What it does in place of a host:
// - Text metrics are fixed: every character is kCharWidth pixels wide and every line
//   kLineHeight pixels high, so a label sized to "Label2" is 60 x 25 and one sized to
//   "ab\r\rcdef" is 40 x 75 (an empty text is one empty line: 0 x 25). '\r', '\n' and "\r\n"
//   each start a new line; '&' is an ordinary character in a label.
// - A new form's frame is kFrameWidth x kFrameHeight (outer size less client size), the desktop
//   is kDesktopWidth x kDesktopHeight at (0, 0).
// - Application::Run shows the main form (centred), fires its activation, then runs the queued
//   actions (QueueAction) one by one as the messages of the loop, and returns when a terminate
//   request is seen between two of them or when none is left. A test typically builds its form,
//   calls App().Run() (which runs the activation handler), and then acts as the loop itself:
//   clicks, keys, reads properties back from the model.
// - Input from the test (Click, ToggleCheck, PressKey, PressAlt) is one message from the loop:
//   once a terminate request has been made and the handlers have returned, the program has
//   ended and such input is refused (returns false). Input from inside a handler, such as from
//   the pump hook, is always delivered: the loop has not regained control yet.
// - App().ProcessMessages() counts the pumps and runs the pump hook, which is not re-entered
//   while it runs (a ProcessMessages called from inside it only counts).
// - Message boxes are answered from a script: queued replies first, then the default reply
//   (kClose unless set). Every box and every beep is logged, in order.
// - App().Reset() (or Reset() here) clears all of it: the script, the hook, the counters, the
//   log. In tabrivant_tests every test starts from a reset (ui_test.cpp installs a listener).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/widgets/ui.h"

namespace platform::headless {

inline constexpr int kCharWidth = 10;
inline constexpr int kLineHeight = 25;
inline constexpr int kFrameWidth = 8;
inline constexpr int kFrameHeight = 34;
inline constexpr int kDesktopWidth = 1024;
inline constexpr int kDesktopHeight = 768;

// Back to the state of a new process; the same as App().Reset().
void Reset();

// ---- The loop ----------------------------------------------------------------------------

// Queues an action for Application::Run to run after the activation, as one message.
void QueueAction(std::function<void()> action);
// Runs inside every App().ProcessMessages(); an empty function removes it.
void SetPumpHook(std::function<void()> hook);
// How many times App().ProcessMessages() has run since the last reset.
int PumpCount();

// ---- Input -------------------------------------------------------------------------------

// A mouse click on `control`: a button runs its click event; a radio button is checked and
// runs its click event; a check list box (not on a check box) runs its click event. A button,
// radio button or list takes the keyboard focus, as with a real mouse, so a later Enter
// presses a clicked button that is still showing. Returns
// false, doing nothing, when the control is hidden or disabled (itself or a parent) or the
// program has ended.
bool Click(Control& control);

// How a check mark is toggled: a mouse click on the item's check box runs the list's click
// event; the space bar on the current item does not.
enum class Via { kMouse, kSpaceBar };
// Toggles item `index`'s mark and makes it the current item (by mouse, the list also takes the
// focus). Returns false, doing nothing, for
// an index out of range, a hidden or disabled list, or an ended program.
bool ToggleCheck(CheckListBox& list, int index, Via via);

// Keys to the main form (Form::PressKey, Form::PressAlt). False when nothing answered, there
// is no main form or the program has ended.
bool PressKey(Key key);
bool PressAlt(char letter);
// The user closes the main form from its frame (Form::UserClosed). False when there is no main
// form or the program has ended.
bool CloseMainForm();

// ---- Message boxes and beeps ---------------------------------------------------------------

enum class BoxReply {
  kEnter,   // the default button: OK, or Yes
  kEscape,  // OK, or No
  kClose,   // closed from its title bar without an answer: OK, or No
  kYes,     // a click on Yes (OK on an OK box)
  kNo,      // a click on No (OK on an OK box)
};

// Queues the reply to the next unanswered box.
void QueueBoxReply(BoxReply reply);
// The reply to a box when the queue is empty; kClose after a reset.
void SetDefaultBoxReply(BoxReply reply);
// Replies still queued (a test can check that every scripted box came).
int PendingBoxReplies();

struct LogEntry {
  enum class Kind { kBox, kBeep };
  Kind kind = Kind::kBox;
  // A box's text as the program passed it ('\r' kept), its buttons, the reply it got and the
  // answer the program saw. Empty and unused for a beep.
  std::string text;
  MessageButtons buttons = MessageButtons::kOk;
  BoxReply reply = BoxReply::kClose;
  MessageAnswer answer = MessageAnswer::kOk;
};

// Every box and beep since the last reset, in order.
const std::vector<LogEntry>& Log();
// The boxes only, in order.
std::vector<LogEntry> Boxes();
// The beeps since the last reset.
int BeepCount();

}  // namespace platform::headless
