// The backend suite's probe on the Win32 backend (under Wine, on a display): what the native
// windows show, input posted to them as the system would deliver it.
#include <windows.h>

#include <cctype>

#include "platform/widgets/ui_test_probe.h"
#include "platform/widgets/ui_win32.h"

namespace platform::testing {
namespace {

HWND Hwnd(const Control& c) { return static_cast<HWND>(win32::WindowOf(c)); }

// The test program is per-monitor aware, as SETUP.EXE's manifest makes SETUP.EXE, before its
// first window: the windows are shown at the screen's dpi (scripts/test-windows-e2e.sh runs it
// at the designed 120).
const bool kDpiAware = [] {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  // Looked up by name, as older user32 lacks the function; kDpiAware is then false. This runs at
  // static initialisation, before any window exists.
  const auto set = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "SetProcessDpiAwarenessContext")));
  return set != nullptr && set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))) != FALSE;
}();

// Posted, not sent, so the keys pass through the backend's loop as typed keys would; the key-up's
// lParam sets the previous-state and transition bits.
void PostKey(HWND target, WPARAM vk) {
  PostMessageA(target, WM_KEYDOWN, vk, 1);
  PostMessageA(target, WM_KEYUP, vk, (1u << 30) | (1u << 31) | 1);
}

class Win32Probe : public UiProbe {
 public:
  void Reset() override {
    // Throws away the posted messages a test left in the queue.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
    }
    App().Reset();
    App().Initialize();
    // The previous test's form is gone, so Target must not fall back to it.
    form_ = nullptr;
  }
  void Show(Form& form) override {
    form_ = &form;
    form.Realize();
    form.Show();
    SetForegroundWindow(Hwnd(form));
    Settle();
  }
  // Runs the pending messages through the application, so posted input has been handled when a
  // probe call returns.
  void Settle() override { App().ProcessMessages(); }

  std::string Text(const Control& c) override {
    char buffer[1024] = {};
    const int n = GetWindowTextA(Hwnd(c), buffer, sizeof(buffer));
    std::string text;
    for (int i = 0; i < n; ++i) {
      // Labels are shown with "\r\n" line breaks; dropping each '\r' before a '\n' gives the
      // model's text back, "A\r\nB" reading as "A\nB".
      if (buffer[i] == '\r' && i + 1 < n && buffer[i + 1] == '\n') continue;
      text += buffer[i];
    }
    return text;
  }
  bool Visible(const Control& c) override { return IsWindowVisible(Hwnd(c)) != FALSE; }
  bool Enabled(const Control& c) override { return IsWindowEnabled(Hwnd(c)) != FALSE; }
  ShownRect Bounds(const Control& c) override {
    RECT r{};
    GetWindowRect(Hwnd(c), &r);
    // The rectangle's two corners are mapped into the parent's client coordinates, which the model
    // places controls in.
    MapWindowPoints(HWND_DESKTOP, GetParent(Hwnd(c)), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  ShownRect ClientArea(const Form& form) override {
    RECT r{};
    GetClientRect(Hwnd(form), &r);
    return {0, 0, r.right, r.bottom};
  }
  bool Checked(const RadioButton& radio) override {
    return SendMessageA(Hwnd(radio), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  std::vector<std::string> Items(const CheckListBox& list) override {
    std::vector<std::string> items;
    const LRESULT n = SendMessageA(Hwnd(list), LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char buffer[512] = {};
      SendMessageA(Hwnd(list), LB_GETTEXT, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(buffer));
      items.emplace_back(buffer);
    }
    return items;
  }
  // The backend mirrors each item's mark in its item data.
  bool ItemChecked(const CheckListBox& list, int index) override {
    return SendMessageA(Hwnd(list), LB_GETITEMDATA, static_cast<WPARAM>(index), 0) ==
           win32::kItemChecked;
  }
  int ItemHeight(const CheckListBox& list) override {
    return static_cast<int>(SendMessageA(Hwnd(list), LB_GETITEMHEIGHT, 0, 0));
  }
  const Control* Focused(Form& form) override {
    HWND focus = GetFocus();
    for (const Control* c : ControlsInTabOrder(form)) {
      if (focus != nullptr && Hwnd(*c) == focus) return c;
    }
    return nullptr;
  }

  void Click(Control& c) override {
    // The button answers BM_CLICK by sending its parent BN_CLICKED, which the backend turns into
    // the model's click.
    PostMessageA(Hwnd(c), BM_CLICK, 0, 0);
    Settle();
  }
  void ClickItem(CheckListBox& list, int index, bool on_check_box) override {
    RECT item{};
    SendMessageA(Hwnd(list), LB_GETITEMRECT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
    // At 120 dpi the box spans x 2 to 18 from the item's left edge and the backend toggles below x
    // 20, so x 6 hits it; x 200 only selects and clicks.
    const int x = on_check_box ? item.left + 6 : item.left + 200;
    const int y = (item.top + item.bottom) / 2;
    // The list box's subclass handles the button-down, after the list box has selected the item.
    PostMessageA(Hwnd(list), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(Hwnd(list), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Settle();
  }
  void FocusOn(Control& c) override {
    SetFocus(Hwnd(c));
    Settle();
  }
  void PressKey(Key key) override {
    WPARAM vk = VK_RETURN;
    switch (key) {
      case Key::kEnter:
        vk = VK_RETURN;
        break;
      case Key::kEscape:
        vk = VK_ESCAPE;
        break;
      case Key::kTab:
        vk = VK_TAB;
        break;
      case Key::kSpace:
        vk = VK_SPACE;
        break;
    }
    // Enter and Esc are taken by the backend's key routing; the other keys go on to the dialog
    // keys and the focused control.
    PostKey(Target(), vk);
    Settle();
  }
  void PressAlt(char letter) override {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    // Delivered as Alt+letter arrives: bit 29 says Alt is down, the count is 1, and the backend
    // routes an alphanumeric character to the form's Alt handling.
    PostMessageA(Target(), WM_SYSCHAR, static_cast<WPARAM>(lower), (1 << 29) | 1);
    Settle();
  }
  void ResizeWindow(const Form& form, int outer_width, int outer_height) override {
    // The Win32 form's window size is already the outer size, so no frame is added.
    SetWindowPos(Hwnd(form), nullptr, 0, 0, outer_width, outer_height, SWP_NOMOVE | SWP_NOZORDER);
    Settle();
  }

 private:
  // The keys go where the system would send them: to the focused window.
  HWND Target() const {
    HWND focus = GetFocus();
    // Needs Show first, which sets form_.
    return focus != nullptr ? focus : Hwnd(*form_);
  }

  Form* form_ = nullptr;
};

}  // namespace

std::unique_ptr<UiProbe> MakeHostProbe() { return std::make_unique<Win32Probe>(); }
const char* HostProbeName() { return "Win32"; }

}  // namespace platform::testing
