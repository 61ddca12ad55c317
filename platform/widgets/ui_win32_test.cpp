// The widget model on the Win32 backend, in real windows (under Wine, on a display: run by
// scripts/test-windows-e2e.sh). Input is posted to the native windows as the system would
// deliver it, the pending messages run, and the results are read back from the model and from
// the native controls.
#include "platform/widgets/ui_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/sample_form.h"
#include "platform/widgets/ui.h"

namespace platform {
namespace {

HWND Hwnd(const Control& c) { return static_cast<HWND>(win32::WindowOf(c)); }

std::string Text(HWND hwnd) {
  char buffer[1024] = {};
  const int n = GetWindowTextA(hwnd, buffer, sizeof(buffer));
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

RECT ClientRectIn(HWND hwnd, HWND parent) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Throws away the posted messages a test left in the queue (paints are not posted: they come
// back until they are handled).
void DrainQueue() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
  }
}

void PostKey(HWND target, WPARAM vk) {
  PostMessageA(target, WM_KEYDOWN, vk, 1);
  PostMessageA(target, WM_KEYUP, vk, (1u << 30) | (1u << 31) | 1);
}

// The keys go where the system would send them: to the focused window.
HWND KeyTarget(HWND form) {
  HWND focus = GetFocus();
  return focus != nullptr ? focus : form;
}

// Starts the widget layer over; a base of Win32Form, so that it runs before the form is built.
struct FreshApp {
  FreshApp() {
    App().Reset();
    App().Initialize();
  }
};

// The sample form at the wizard's designed size, shown in native windows, with the panel's
// own tab order: the list, then the radio buttons.
struct Win32Form : FreshApp, testing::SampleForm {
  Win32Form() : SampleForm(testing::kWizardFormLayout) {
    list.SetTabOrder(0);
    radio1.SetTabOrder(1);
    radio2.SetTabOrder(2);
    form.Realize();
    form.Show();
    SetForegroundWindow(Hwnd(form));
    App().ProcessMessages();
  }

  ~Win32Form() {
    DrainQueue();
    App().Reset();
  }

  // A mouse click at (x, y) in the list's client area.
  void ClickList(int x, int y) {
    PostMessageA(Hwnd(list), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(Hwnd(list), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    App().ProcessMessages();
  }
};

TEST(Win32Form, NativeWindowsHaveTheModelsPlacesAndFollowAUserResize) {
  Win32Form f;
  HWND form = Hwnd(f.form);
  RECT outer{}, client{};
  GetWindowRect(form, &outer);
  GetClientRect(form, &client);
  EXPECT_EQ(outer.right - outer.left, 622);
  EXPECT_EQ(outer.bottom - outer.top, 451);
  EXPECT_EQ(client.right, f.form.client_width());
  EXPECT_EQ(client.bottom, f.form.client_height());
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(outer.left, work.left + (work.right - work.left - 622) / 2);
  EXPECT_EQ(outer.top, work.top + (work.bottom - work.top - 451) / 2);
  EXPECT_EQ(Text(form), "Tabrivant Setup");

  // The user drags the frame 100 wider and 50 higher.
  SetWindowPos(form, nullptr, 0, 0, 722, 501, SWP_NOMOVE | SWP_NOZORDER);
  App().ProcessMessages();
  EXPECT_EQ(f.form.width(), 722);
  EXPECT_EQ(f.form.height(), 501);
  struct {
    const Control* control;
    RECT expected;  // left, top, right, bottom in the parent's client area
  } const cases[] = {
      {&f.panel, {9, 9, 9 + 702, 9 + 421}},        {&f.list, {1, 225, 1 + 680, 225 + 97}},
      {&f.back, {48, 441, 48 + 75, 441 + 25}},     {&f.next, {520, 441, 520 + 75, 441 + 25}},
      {&f.cancel, {616, 441, 616 + 75, 441 + 25}},
  };
  for (const auto& c : cases) {
    const RECT r = ClientRectIn(Hwnd(*c.control), GetParent(Hwnd(*c.control)));
    EXPECT_EQ(r.left, c.expected.left) << c.control->name();
    EXPECT_EQ(r.top, c.expected.top) << c.control->name();
    EXPECT_EQ(r.right, c.expected.right) << c.control->name();
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.control->name();
  }
}

TEST(Win32Form, ControlsCarryTheIdsOfTheirNames) {
  Win32Form f;
  for (const Control* c :
       {static_cast<const Control*>(&f.label), static_cast<const Control*>(&f.next),
        static_cast<const Control*>(&f.list)}) {
    HWND parent = Hwnd(*c->parent());
    EXPECT_EQ(GetDlgItem(parent, win32::ControlId(c->name())), Hwnd(*c)) << c->name();
  }
}

TEST(Win32Form, LabelShowsLineBreaksAndAmpersandsAndIsSizedToItsText) {
  Win32Form f;
  HWND label = Hwnd(f.label);
  EXPECT_NE(GetWindowLongPtrA(label, GWL_STYLE) & SS_NOPREFIX, 0);
  struct {
    const char* caption;
    const char* shown;
    int lines;
  } const cases[] = {
      {"one line", "one line", 1},
      {"a && b\rsecond, longer line", "a && b\r\nsecond, longer line", 2},
      {"", "", 1},
  };
  int line_height = 0;
  for (const auto& c : cases) {
    f.label.SetCaption(c.caption);
    EXPECT_EQ(Text(label), c.shown) << c.caption;
    const RECT r = ClientRectIn(label, Hwnd(f.panel));
    EXPECT_EQ(r.right - r.left, f.label.width()) << c.caption;
    EXPECT_EQ(r.bottom - r.top, f.label.height()) << c.caption;
    if (line_height == 0) line_height = f.label.height();
    EXPECT_EQ(f.label.height(), c.lines * line_height) << c.caption;
    EXPECT_EQ(f.label.width() > 0, c.caption[0] != '\0') << c.caption;
  }
  EXPECT_GT(line_height, 0);
}

// Enter, Esc and Alt+letter go through the model: the focused button, the default and the
// cancel button, the shortcuts; hidden or disabled buttons answer nothing.
TEST(Win32Form, DialogKeysPressWhatTheModelSays) {
  enum class Input { kEnter, kEscape, kAltB, kAltN, kAltC };
  struct Case {
    const char* name;
    void (*setup)(Win32Form&);
    Input input;
    std::vector<std::string> clicks;
  };
  const Case cases[] = {
      {"Enter, no focused button: the default", [](Win32Form&) {}, Input::kEnter, {"NextBut"}},
      {"Enter on the focused Cancel",
       [](Win32Form& f) { f.cancel.SetFocus(); },
       Input::kEnter,
       {"CanBut"}},
      {"Enter after the focused Cancel hid: the default",
       [](Win32Form& f) {
         f.cancel.SetFocus();
         f.cancel.Hide();
       },
       Input::kEnter,
       {"NextBut"}},
      {"Enter with the default hidden", [](Win32Form& f) { f.next.Hide(); }, Input::kEnter, {}},
      {"Enter with the default disabled",
       [](Win32Form& f) { f.next.SetEnabled(false); },
       Input::kEnter,
       {}},
      {"Esc: the cancel button", [](Win32Form&) {}, Input::kEscape, {"CanBut"}},
      {"Esc with the cancel button hidden",
       [](Win32Form& f) { f.cancel.Hide(); },
       Input::kEscape,
       {}},
      {"Alt+B", [](Win32Form&) {}, Input::kAltB, {"BackBut"}},
      {"Alt+B with Back hidden", [](Win32Form& f) { f.back.Hide(); }, Input::kAltB, {}},
      {"Alt+N with Next disabled",
       [](Win32Form& f) { f.next.SetEnabled(false); },
       Input::kAltN,
       {}},
      {"Alt+C with the focus in the list",
       [](Win32Form& f) { SetFocus(Hwnd(f.list)); },
       Input::kAltC,
       {"CanBut"}},
  };
  for (const Case& c : cases) {
    Win32Form f;
    c.setup(f);
    App().ProcessMessages();
    HWND target = KeyTarget(Hwnd(f.form));
    switch (c.input) {
      case Input::kEnter:
        PostKey(target, VK_RETURN);
        break;
      case Input::kEscape:
        PostKey(target, VK_ESCAPE);
        break;
      case Input::kAltB:
      case Input::kAltN:
      case Input::kAltC: {
        const char letter = c.input == Input::kAltB ? 'b' : c.input == Input::kAltN ? 'n' : 'c';
        PostMessageA(target, WM_SYSCHAR, static_cast<WPARAM>(letter), (1 << 29) | 1);
        break;
      }
    }
    App().ProcessMessages();
    EXPECT_EQ(f.clicks, c.clicks) << c.name;
  }
}

TEST(Win32Form, CheckListTogglesByCheckBoxClickAndSpaceBar) {
  Win32Form f;
  HWND list = Hwnd(f.list);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), 25);
  EXPECT_NE(GetWindowLongPtrA(list, GWL_STYLE) & LBS_OWNERDRAWFIXED, 0);

  f.ClickList(6, 12);  // item 0's check box
  EXPECT_TRUE(f.list.checked(0));
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 0, 0), win32::kItemChecked);
  EXPECT_EQ(f.clicks, std::vector<std::string>{"CheckListBox1"});

  f.ClickList(200, 37);  // item 1's text: the click event, no toggle
  EXPECT_FALSE(f.list.checked(1));
  EXPECT_EQ(f.list.item_index(), 1);
  EXPECT_EQ(f.clicks, (std::vector<std::string>{"CheckListBox1", "CheckListBox1"}));

  PostKey(list, VK_SPACE);  // the current item, without the click event
  App().ProcessMessages();
  EXPECT_TRUE(f.list.checked(1));
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), win32::kItemChecked);
  EXPECT_EQ(f.clicks.size(), 2u);

  f.list.Hide();
  f.ClickList(6, 12);  // a hidden list takes no click
  EXPECT_TRUE(f.list.checked(0));
  EXPECT_EQ(f.clicks.size(), 2u);
}

TEST(Win32Form, RadioButtonsFormOneGroupWithTheCheckedOneAsTabStop) {
  Win32Form f;
  f.radio1.SetChecked(true);
  HWND r1 = Hwnd(f.radio1), r2 = Hwnd(f.radio2);
  EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_NE(GetWindowLongPtrA(r1, GWL_STYLE) & WS_GROUP, 0);
  EXPECT_EQ(GetWindowLongPtrA(r2, GWL_STYLE) & WS_GROUP, 0);

  PostMessageA(r2, BM_CLICK, 0, 0);
  App().ProcessMessages();
  EXPECT_TRUE(f.radio2.checked());
  EXPECT_FALSE(f.radio1.checked());
  EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(f.clicks, std::vector<std::string>{"RadioButton2"});
  EXPECT_EQ(GetWindowLongPtrA(r1, GWL_STYLE) & WS_TABSTOP, 0);
  EXPECT_NE(GetWindowLongPtrA(r2, GWL_STYLE) & WS_TABSTOP, 0);
  // A radio button is at least a text line high, whatever the design says.
  RECT r{};
  GetClientRect(r2, &r);
  TEXTMETRICA tm{};
  HDC dc = GetDC(r2);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(r2, WM_GETFONT, 0, 0)));
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(r2, dc);
  EXPECT_GE(r.bottom, std::max<LONG>(17, tm.tmHeight));
}

// Answers the next "Error" box of this process from another thread, as a user would.
class BoxAnswerer {
 public:
  enum class Answer { kEnter, kEscape, kClickNo };

  explicit BoxAnswerer(Answer answer)
      : thread_([this, answer] {
          HWND box = nullptr;
          for (int i = 0; i < 200 && box == nullptr; ++i) {
            box = FindWindowA("#32770", "Error");
            if (box == nullptr) Sleep(25);
          }
          if (box == nullptr) return;
          char text[512] = {};
          GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
          text_ = text;
          owner_ = GetWindow(box, GW_OWNER);
          switch (answer) {
            case Answer::kEnter:
              PostKey(box, VK_RETURN);
              break;
            case Answer::kEscape:
              PostKey(box, VK_ESCAPE);
              break;
            case Answer::kClickNo:
              PostMessageA(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
              break;
          }
        }) {}
  ~BoxAnswerer() {
    if (thread_.joinable()) thread_.join();
  }
  // After the box has been answered.
  const std::string& text() {
    if (thread_.joinable()) thread_.join();
    return text_;
  }
  HWND owner() {
    if (thread_.joinable()) thread_.join();
    return owner_;
  }

 private:
  std::string text_;
  HWND owner_ = nullptr;
  std::thread thread_;
};

TEST(Win32ErrorBox, AnswersAsTheUserGivesThem) {
  struct Case {
    MessageButtons buttons;
    BoxAnswerer::Answer answer;
    MessageAnswer expected;
  };
  const Case cases[] = {
      {MessageButtons::kYesNo, BoxAnswerer::Answer::kEnter, MessageAnswer::kYes},
      {MessageButtons::kYesNo, BoxAnswerer::Answer::kEscape, MessageAnswer::kNo},
      {MessageButtons::kYesNo, BoxAnswerer::Answer::kClickNo, MessageAnswer::kNo},
      {MessageButtons::kOk, BoxAnswerer::Answer::kEnter, MessageAnswer::kOk},
      {MessageButtons::kOk, BoxAnswerer::Answer::kEscape, MessageAnswer::kOk},
  };
  for (const Case& c : cases) {
    Win32Form f;
    BoxAnswerer answerer(c.answer);
    const MessageAnswer got = ErrorBox("Floppy drive A: is not empty.\rContinue?", c.buttons);
    EXPECT_EQ(got, c.expected) << static_cast<int>(c.answer);
    EXPECT_EQ(answerer.text(), "Floppy drive A: is not empty.\r\nContinue?");
    EXPECT_EQ(answerer.owner(), Hwnd(f.form)) << "the box belongs to the main form";
  }
}

// The loop: the activation event once, also when the window is activated again; a terminate
// request ends the loop only when the handler that made it has returned, and until then the
// nested pumps keep working and a message box still waits for its answer.
TEST(Win32Loop, ActivationOnceAndTerminateWhenControlIsBack) {
  Win32Form f;
  f.form.Hide();
  int activations = 0;
  std::vector<std::string> order;
  f.form.on_activate = [&] {
    ++activations;
    // Another window takes the activation and gives it back.
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(other);
    App().ProcessMessages();
    DestroyWindow(other);
    SetForegroundWindow(Hwnd(f.form));
    PostMessageA(Hwnd(f.cancel), BM_CLICK, 0, 0);
  };
  f.cancel.on_click = [&] {
    App().Terminate();
    order.push_back("terminate requested");
    PostMessageA(Hwnd(f.next), BM_CLICK, 0, 0);
    App().ProcessMessages();  // still dispatches
    BoxAnswerer answerer(BoxAnswerer::Answer::kEnter);
    const bool yes = ErrorBox("Still asked?", MessageButtons::kYesNo) == MessageAnswer::kYes;
    order.push_back(yes ? "box answered" : "box cut short");  // and waits for its answer
    order.push_back("handler returns");
  };
  f.next.on_click = [&] { order.push_back("next"); };
  App().Run();
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"terminate requested", "next", "box answered",
                                             "handler returns"}));
  EXPECT_TRUE(f.form.activated());
}

}  // namespace
}  // namespace platform
