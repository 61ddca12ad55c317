// The headless widget backend: no window, fixed text metrics, a scripted loop, scripted message
// boxes and a log. What it promises is in platform/widgets/ui_headless.h.
#include "platform/widgets/ui_headless.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/widgets/ui_backend.h"

namespace platform::headless {
namespace {

// All of the backend's per-run state is held in one struct, so ResetHost clears it with a single
// assignment.
struct State {
  // Closures that RunLoop runs one at a time, each standing for one message.
  std::deque<std::function<void()>> actions;
  std::function<void()> pump_hook;
  bool in_pump_hook = false;
  // Counts every ProcessPending call, including calls that ran no hook.
  int pumps = 0;
  // How many handlers are running: input at depth 0 comes from the loop itself.
  int handler_depth = 0;
  // ShowErrorBox takes replies from the front; once none are left, it uses default_reply.
  std::deque<BoxReply> replies;
  BoxReply default_reply = BoxReply::kClose;
  // Boxes and beeps, in the order they were shown or sounded.
  std::vector<LogEntry> log;
};

State& S() {
  // A function-local static, so the state is built on first use from any of the functions here.
  static State state;
  return state;
}

// Marks a handler as running for its lifetime.
class HandlerScope {
 public:
  HandlerScope() { ++S().handler_depth; }
  ~HandlerScope() { --S().handler_depth; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};

// Input reaches the program unless the program has ended: a terminate request made, and
// control back in the loop.
bool ProgramEnded() { return S().handler_depth == 0 && App().terminated(); }

// Input after the program has ended is dropped and returns false. Otherwise it runs with the depth
// raised, so input nested inside a handler still gets through after a terminate request.
template <typename F>
bool Deliver(F&& input) {
  if (ProgramEnded()) return false;
  HandlerScope scope;
  return input();
}

MessageAnswer AnswerFor(MessageButtons buttons, BoxReply reply) {
  // An OK box answers kOk whatever the reply. In a Yes/No box, Enter takes the default Yes, and
  // Escape, closing or No give kNo.
  if (buttons == MessageButtons::kOk) return MessageAnswer::kOk;
  switch (reply) {
    case BoxReply::kEnter:
    case BoxReply::kYes:
      return MessageAnswer::kYes;
    case BoxReply::kEscape:
    case BoxReply::kClose:
    case BoxReply::kNo:
      return MessageAnswer::kNo;
  }
  // Reached only for a reply outside the enumerators.
  return MessageAnswer::kNo;
}

// A mouse press gives buttons, radio buttons and lists the keyboard focus.
void TakeFocus(Control& control) {
  const ControlKind kind = control.kind();
  // Labels, panels and forms take no focus from a click, so the focus stays where it was.
  if (kind != ControlKind::kButton && kind != ControlKind::kRadioButton &&
      kind != ControlKind::kCheckListBox) {
    return;
  }
  // A control that is not on a form takes no focus.
  if (Form* form = control.form()) form->set_focused_control(&control);
}

}  // namespace

// Resets the application model, which in turn has the backend forget its state through ResetHost
// below.
void Reset() { App().Reset(); }

void QueueAction(std::function<void()> action) { S().actions.push_back(std::move(action)); }

void SetPumpHook(std::function<void()> hook) { S().pump_hook = std::move(hook); }

int PumpCount() { return S().pumps; }

bool Click(Control& control) {
  return Deliver([&] {
    // A control that is not usable gets nothing and the call returns false. A radio button is
    // checked before its click event fires, so the handler sees the new mark.
    if (!control.Usable()) return false;
    TakeFocus(control);
    if (control.kind() == ControlKind::kRadioButton) {
      static_cast<RadioButton&>(control).SetChecked(true);
    }
    control.Click();
    return true;
  });
}

bool ToggleCheck(CheckListBox& list, int index, Via via) {
  return Deliver([&] {
    // An out-of-range index is refused. The item becomes current before its mark flips; only a
    // mouse toggle takes the focus and fires the click event, and a keyboard toggle fires none.
    if (!list.Usable() || index < 0 || index >= list.count()) return false;
    list.SetItemIndex(index);
    list.SetChecked(index, !list.checked(index));
    if (via == Via::kMouse) {
      TakeFocus(list);
      list.Click();
    }
    return true;
  });
}

bool PressKey(Key key) {
  Form* form = App().main_form();
  // Without a main form, there is nothing to press and the call returns false.
  if (form == nullptr) return false;
  return Deliver([&] { return form->PressKey(key); });
}

bool PressAlt(char letter) {
  Form* form = App().main_form();
  if (form == nullptr) return false;
  return Deliver([&] { return form->PressAlt(letter); });
}

bool CloseMainForm() {
  Form* form = App().main_form();
  if (form == nullptr) return false;
  return Deliver([&] {
    form->UserClosed();
    return true;
  });
}

void QueueBoxReply(BoxReply reply) { S().replies.push_back(reply); }

void SetDefaultBoxReply(BoxReply reply) { S().default_reply = reply; }

int PendingBoxReplies() { return static_cast<int>(S().replies.size()); }

const std::vector<LogEntry>& Log() { return S().log; }

std::vector<LogEntry> Boxes() {
  std::vector<LogEntry> boxes;
  std::copy_if(S().log.begin(), S().log.end(), std::back_inserter(boxes),
               [](const LogEntry& e) { return e.kind == LogEntry::Kind::kBox; });
  return boxes;
}

int BeepCount() {
  return static_cast<int>(std::count_if(S().log.begin(), S().log.end(), [](const LogEntry& e) {
    return e.kind == LogEntry::Kind::kBeep;
  }));
}

}  // namespace platform::headless

namespace platform::backend {

using headless::S;

void InitializeHost() {}

void TitleChanged(const std::string& /*title*/) {}

std::unique_ptr<UiPeer> CreatePeer(Control& /*control*/) { return nullptr; }

// Counts lines and the longest line's characters. For example, "ab\r\ncde" gives 2 lines with 3
// characters in the longest, so its size is 3 * kCharWidth by 2 * kLineHeight. "" gives 1 line and
// width 0, and "\n\r" counts as two breaks.
Size MeasureText(const Control& /*control*/, const std::string& text) {
  int lines = 1, longest = 0, current = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // The '\n' of a "\r\n" pair is skipped so the pair counts as one break.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++lines;
      current = 0;
      continue;
    }
    longest = std::max(longest, ++current);
  }
  return Size{longest * headless::kCharWidth, lines * headless::kLineHeight};
}

Size DefaultFrame() { return Size{headless::kFrameWidth, headless::kFrameHeight}; }

Rect Desktop() { return Rect{0, 0, headless::kDesktopWidth, headless::kDesktopHeight}; }

void RunLoop(Application& app, Form& form) {
  form.Show();
  {
    // Activation runs as a handler, so input it makes is delivered even if it requests
    // termination.
    headless::HandlerScope scope;
    form.Activate();
  }
  // Each queued action is one message; the request is looked at between them.
  while (!app.terminated() && !S().actions.empty()) {
    // The action is taken off the queue before it runs, so one that queues more or resets the
    // state cannot leave a stale entry at the front.
    std::function<void()> action = std::move(S().actions.front());
    S().actions.pop_front();
    action();
  }
}

void ProcessPending() {
  headless::State& s = S();
  ++s.pumps;
  // The hook is skipped when there is none, and when ProcessPending is re-entered from inside the
  // hook; such a call is still counted.
  if (!s.pump_hook || s.in_pump_hook) return;
  s.in_pump_hook = true;
  headless::HandlerScope scope;
  // A copy: the hook may replace itself.
  std::function<void()> hook = s.pump_hook;
  hook();
  s.in_pump_hook = false;
}

// Nothing to do here: RunLoop looks at the request between actions.
void TerminateRequested() {}

void ResetHost() { S() = headless::State{}; }

MessageAnswer ShowErrorBox(const std::string& text, MessageButtons buttons) {
  headless::State& s = S();
  // The next queued reply wins over the default, and each reply is used once.
  headless::BoxReply reply = s.default_reply;
  if (!s.replies.empty()) {
    reply = s.replies.front();
    s.replies.pop_front();
  }
  const MessageAnswer answer = headless::AnswerFor(buttons, reply);
  // The log records the text, the buttons, the reply used and the answer given.
  s.log.push_back(headless::LogEntry{headless::LogEntry::Kind::kBox, text, buttons, reply, answer});
  return answer;
}

void SoundBeep() {
  // A beep carries no text, buttons, reply or answer.
  S().log.push_back(headless::LogEntry{headless::LogEntry::Kind::kBeep, {}, {}, {}, {}});
}

}  // namespace platform::backend
