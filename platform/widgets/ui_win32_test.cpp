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

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

HWND Hwnd(const Control& c) { return static_cast<HWND>(win32::WindowOf(c)); }

std::string Text(HWND hwnd) {
  char buffer[1024] = {};
  const int n = GetWindowTextA(hwnd, buffer, sizeof(buffer));
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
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

// What the model holds, the texts, places, marks, keys and resizes, the backend suite checks
// (ui_backend_test.cpp); here, what only Win32 shows.
TEST(Win32Form, NativeWindowHasTheModelsOuterSizeCentredOnTheWorkArea) {
  Win32Form f;
  HWND form = Hwnd(f.form);
  RECT outer{};
  GetWindowRect(form, &outer);
  EXPECT_EQ(outer.right - outer.left, 622);
  EXPECT_EQ(outer.bottom - outer.top, 451);
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(outer.left, work.left + (work.right - work.left - 622) / 2);
  EXPECT_EQ(outer.top, work.top + (work.bottom - work.top - 451) / 2);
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

TEST(Win32Form, LabelShowsLineBreaksAsCrLfAndAmpersandsAsTheyAre) {
  Win32Form f;
  HWND label = Hwnd(f.label);
  EXPECT_NE(GetWindowLongPtrA(label, GWL_STYLE) & SS_NOPREFIX, 0);
  f.label.SetCaption("a && b\rsecond, longer line");
  EXPECT_EQ(Text(label), "a && b\r\nsecond, longer line");
}

TEST(Win32Form, CheckListIsOwnerDrawnAndAHiddenOneTakesNoClick) {
  Win32Form f;
  HWND list = Hwnd(f.list);
  EXPECT_NE(GetWindowLongPtrA(list, GWL_STYLE) & LBS_OWNERDRAWFIXED, 0);

  f.list.Hide();
  f.ClickList(6, 12);  // item 0's check box: a hidden list takes no click
  EXPECT_FALSE(f.list.checked(0));
  EXPECT_TRUE(f.clicks.empty());
}

TEST(Win32Form, RadioButtonsFormOneGroupWithTheCheckedOneAsTabStop) {
  Win32Form f;
  f.radio1.SetChecked(true);
  HWND r1 = Hwnd(f.radio1), r2 = Hwnd(f.radio2);
  EXPECT_NE(GetWindowLongPtrA(r1, GWL_STYLE) & WS_GROUP, 0);
  EXPECT_EQ(GetWindowLongPtrA(r2, GWL_STYLE) & WS_GROUP, 0);
  EXPECT_NE(GetWindowLongPtrA(r1, GWL_STYLE) & WS_TABSTOP, 0);

  PostMessageA(r2, BM_CLICK, 0, 0);
  App().ProcessMessages();
  EXPECT_TRUE(f.radio2.checked());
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

// The window moved to a monitor of 150 %: the system sends the new dpi and a rectangle for the
// window. The window takes the rectangle, every control is shown at the model's place scaled by
// 144 / 120, the list's items grow, and the font is drawn at the new size.
TEST(Win32Form, AMoveToAScreenOfAnotherScaleRescalesEveryControl) {
  Win32Form f;
  HWND form = Hwnd(f.form);
  RECT outer{};
  GetWindowRect(form, &outer);
  const RECT suggested{outer.left, outer.top, outer.left + (outer.right - outer.left) * 6 / 5,
                       outer.top + (outer.bottom - outer.top) * 6 / 5};
  SendMessageA(form, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  App().ProcessMessages();
  EXPECT_EQ(f.form.dpi(), 144);
  RECT now{};
  GetWindowRect(form, &now);
  EXPECT_EQ(now.left, suggested.left);
  EXPECT_EQ(now.right - now.left, suggested.right - suggested.left);
  EXPECT_EQ(now.bottom - now.top, suggested.bottom - suggested.top);
  RECT client{};
  GetClientRect(form, &client);
  EXPECT_EQ(f.form.client_width(), (client.right * 120 + 72) / 144) << "in model pixels";

  const auto scaled = [](int v) { return (v * 144 + 60) / 120; };
  for (const Control* c : std::vector<const Control*>{&f.panel, &f.list, &f.next, &f.cancel}) {
    RECT r{};
    GetWindowRect(Hwnd(*c), &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(Hwnd(*c)), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, scaled(c->left())) << c->name();
    EXPECT_EQ(r.top, scaled(c->top())) << c->name();
    EXPECT_EQ(r.right - r.left, scaled(c->width())) << c->name();
    EXPECT_EQ(r.bottom - r.top, scaled(c->height())) << c->name();
  }
  EXPECT_EQ(SendMessageA(Hwnd(f.list), LB_GETITEMHEIGHT, 0, 0), 30);
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HGDIOBJ>(SendMessageA(Hwnd(f.next), WM_GETFONT, 0, 0)), sizeof(font),
             &font);
  EXPECT_EQ(font.lfHeight, -24) << "12 pt at 144 dpi";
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
