// The Win32 widget backend of the widget model: the real window on Windows.
//
// Implemented features:
//  [X] Application: the message loop (GetMessageA; Enter, Esc and Alt+letter through the model;
//      IsDialogMessageA for Tab and the arrow keys; TranslateMessage, DispatchMessageA); pending
//      messages through PeekMessageA, re-entrant. The terminate request is a flag the loop tests
//      after each message it has handled: the handlers on the stack finish first, and the
//      nested loops of message boxes are not cut short as a WM_QUIT would cut them.
//  [X] Form: a window class of our own, the button-face colour, a sizeable frame, placed and
//      sized by the model's outer size (frame and title bar included), centred on the work
//      area when first shown. Moves and resizes by the user flow back into the model, which
//      lays out the anchored controls.
//  [X] Activation event fired once: on the first WM_ACTIVATE once the loop has shown the form,
//      and posted from that show as well, so it fires where no window manager hands the window
//      the focus; later activations (a closed message box, a return from another program) find
//      it fired. The focused control is kept across a deactivation, as in a dialog.
//  [X] Closing from the frame (close box, Alt+F4, the window menu) is Form::UserClosed; the
//      window itself stays until the loop has ended.
//  [X] Panel: a child window class of our own with a raised edge (DrawEdge), a control parent
//      for the dialog keys, that handles its children's notifications as the form does.
//  [X] Label: STATIC, SS_LEFTNOWORDWRAP | SS_NOPREFIX (no wrapping, '&' shown as it is), '\r'
//      as a line break, sized by the model through this backend's text metrics.
//  [X] Push button: BUTTON, BS_PUSHBUTTON, or BS_DEFPUSHBUTTON for the default button.
//  [X] Radio buttons: BS_AUTORADIOBUTTON, one group per parent (WS_GROUP on the first of a run
//      in tab order), the checked one the group's tab stop. A button lower than the font's line
//      grows to it, centred on its row, so no descender is clipped.
//  [X] Check list box: an owner-drawn LISTBOX (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY)
//      with a check box per item, at the model's item height. A mouse click on an item runs the
//      click event, after toggling the mark when it hit the check box; the space bar toggles
//      the current item without it. Each mark is mirrored in its item's data (ui_win32.h).
//  [X] Tab order: the model's, as the z-order of siblings; Tab and Shift+Tab walk into the panel.
//  [X] One font for every control: the form's (by default "MS Sans Serif", 12 pt) at the
//      window's dpi; a bitmap face is asked for as its TrueType design ("Microsoft Sans
//      Serif"), which is drawn at every size.
//  [X] Display scale: the form is designed at 120 dpi; every place and size is shown scaled by
//      the window's dpi / 120 (GetDpiForWindow) from the window's making on, and again on
//      WM_DPICHANGED, where the window takes the rectangle the system suggests. Check boxes,
//      item heights and the gaps around them follow; the model keeps the designed pixels.
//  [X] Message box: MessageBoxA, MB_ICONERROR, title "Error", MB_OK, or MB_YESNO with Yes the
//      default; Esc answers No there too (the system's Yes/No box has no escape answer of its
//      own), closing without an answer is No. Owned by the main form while that is shown.
//      Beep: MessageBeep(MB_OK).
//  [X] Control IDs derived from the controls' names (ui_win32.h), so a driver finds them.
//  [ ] A hidden application window for the task bar: the main form is the task bar's button,
//      with its own caption; the application's title (Application::title) is shown nowhere.
//  [ ] Other forms than the main form being modal, menus, hints.
#include "platform/widgets/ui_win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/widgets/ui_backend.h"

namespace platform {
namespace {

// Posted to a form to fire its activation event from the loop, not from inside a show.
constexpr UINT kMsgActivate = WM_APP + 1;
constexpr UINT_PTR kSubclassId = 1;

// The font of a form that names none: the designed one.
constexpr char kDefaultFontFace[] = "MS Sans Serif";
constexpr int kDefaultFontPoints = 12;
// Bitmap faces, drawn in a few fixed sizes only, and the TrueType designs asked for in their
// place, which are drawn at every scale.
constexpr struct {
  const char* designed;
  const char* asked;
} kScalableFaces[] = {
    {"MS Sans Serif", "Microsoft Sans Serif"},
};
// The check box of a check list item: its side at 96 dpi, and the gap on either side of it at
// the designed dpi.
constexpr int kCheckBoxSide96 = 13;
constexpr int kCheckGap = 2;

constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc != nullptr) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The dpi of the screen a window is on (GetDpiForWindow, Windows 10 1607 and later), else the
// system's.
int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  const int dpi = get != nullptr && hwnd != nullptr ? static_cast<int>(get(hwnd)) : 0;
  return dpi > 0 ? dpi : ScreenDpi();
}

// The fonts of the forms, one per face, size and dpi, made on first use and deleted at the end
// of the process.
class Fonts {
 public:
  Fonts() = default;
  ~Fonts() {
    for (auto& entry : fonts_) DeleteObject(entry.second.font);
  }
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  struct Font {
    HFONT font = nullptr;
    int line_height = 16;  // what one line of a label or a button's text takes
  };

  const Font& Get(std::string face, int points, int dpi) {
    if (face.empty()) {
      face = kDefaultFontFace;
      points = kDefaultFontPoints;
    }
    const std::string key = face + "/" + std::to_string(points) + "/" + std::to_string(dpi);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    std::string asked = face;
    for (const auto& scalable : kScalableFaces) {
      if (lstrcmpiA(face.c_str(), scalable.designed) == 0) asked = scalable.asked;
    }
    Font font;
    font.font = CreateFontA(-MulDiv(points, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_SWISS, asked.c_str());
    if (font.font == nullptr) font.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.font);
    TEXTMETRICA tm{};
    if (GetTextMetricsA(dc, &tm)) font.line_height = static_cast<int>(tm.tmHeight);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return fonts_.emplace(key, font).first->second;
  }

 private:
  std::unordered_map<std::string, Font> fonts_;
};

// The font `control` is shown in: its form's, at its form's dpi.
const Fonts::Font& FontOf(const Control& control) {
  static Fonts fonts;
  const Form* form = const_cast<Control&>(control).form();
  if (form == nullptr) return fonts.Get("", 0, kDesignDpi);
  return fonts.Get(form->font_name(), form->font_points(), form->dpi());
}

int DpiOf(const Control& control) {
  const Form* form = const_cast<Control&>(control).form();
  return form != nullptr ? form->dpi() : kDesignDpi;
}

// The screen's device context with a font selected, for measuring.
class ScreenDc {
 public:
  explicit ScreenDc(HFONT font) : dc_(GetDC(nullptr)), old_(SelectObject(dc_, font)) {}
  ~ScreenDc() {
    SelectObject(dc_, old_);
    ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The model's text split into lines: '\r', '\n' and "\r\n" each end a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// The model's text as Windows draws it: every line break as "\r\n".
std::string ToHostText(const std::string& text) {
  std::string out;
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  return out;
}

void SetStyleBit(HWND hwnd, LONG_PTR bit, bool on) {
  const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
  const LONG_PTR wanted = on ? (style | bit) : (style & ~bit);
  if (wanted != style) SetWindowLongPtrA(hwnd, GWL_STYLE, wanted);
}

class Win32Peer;

// Peers by their windows. Never destroyed: a form that outlives main() still unregisters.
std::unordered_map<HWND, Win32Peer*>& Peers() {
  static auto* peers = new std::unordered_map<HWND, Win32Peer*>;
  return *peers;
}

Win32Peer* PeerOfHwnd(HWND hwnd) {
  auto it = Peers().find(hwnd);
  return it != Peers().end() ? it->second : nullptr;
}

HWND HwndOf(const Control& control);

// The first showing, enabled default button of `form`, depth first in tab order, or nullptr.
const Button* DefaultButtonOf(const Control& root) {
  for (const Control* c : ChildrenInTabOrder(root)) {
    if (c->kind() == ControlKind::kButton && static_cast<const Button*>(c)->is_default() &&
        c->Usable()) {
      return static_cast<const Button*>(c);
    }
    if (const Button* inner = DefaultButtonOf(*c)) return inner;
  }
  return nullptr;
}

// Marks the tab stop of the radio group of `parent` (IsRadioTabStop) on its native controls.
void UpdateRadioTabStops(const Control& parent) {
  for (const Control* c : ChildrenInTabOrder(parent)) {
    if (c->kind() != ControlKind::kRadioButton || HwndOf(*c) == nullptr) continue;
    SetStyleBit(HwndOf(*c), WS_TABSTOP, IsRadioTabStop(*static_cast<const RadioButton*>(c)));
  }
}

// Puts the children of `parent` in the model's tab order, which is the order of the dialog
// keys (the z-order, first on top), and marks the groups: every control starts a group but a
// radio button that follows another one.
void ApplyTabOrder(const Control& parent) {
  HWND after = HWND_TOP;
  const Control* previous = nullptr;
  for (const Control* kid : ChildrenInTabOrder(parent)) {
    HWND hwnd = HwndOf(*kid);
    if (hwnd == nullptr) continue;
    SetWindowPos(hwnd, after, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    after = hwnd;
    const bool continues_group = kid->kind() == ControlKind::kRadioButton && previous != nullptr &&
                                 previous->kind() == ControlKind::kRadioButton;
    SetStyleBit(hwnd, WS_GROUP, !continues_group);
    previous = kid;
  }
  UpdateRadioTabStops(parent);
}

// Where an item's check box is drawn, and the part of the item a click toggles it in.
int CheckGap(int dpi) { return MulDiv(kCheckGap, dpi, kDesignDpi); }

RECT CheckBoxRect(const RECT& item, int dpi) {
  const int side = MulDiv(kCheckBoxSide96, dpi, USER_DEFAULT_SCREEN_DPI);
  const int gap = CheckGap(dpi);
  const int top = item.top + ((item.bottom - item.top) - side) / 2;
  return RECT{item.left + gap, top, item.left + gap + side, top + side};
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK ControlSubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                     DWORD_PTR ref);

// The host's counterpart of one control: its window, owned.
class Win32Peer : public UiPeer {
 public:
  Win32Peer(Control& control, HWND hwnd) : UiPeer(control), hwnd_(hwnd) { Peers()[hwnd_] = this; }

  ~Win32Peer() override {
    if (hwnd_ == nullptr) return;
    HWND hwnd = hwnd_;
    Detach();
    RemoveWindowSubclass(hwnd, ControlSubclassProc, kSubclassId);
    DestroyWindow(hwnd);
  }

  HWND hwnd() const { return hwnd_; }

  // The window is gone (destroyed with its parent, or by the peer's destructor).
  void Detach() {
    if (hwnd_ == nullptr) return;
    Peers().erase(hwnd_);
    hwnd_ = nullptr;
  }

  void Focus() override {
    if (hwnd_ != nullptr && IsWindowVisible(hwnd_) && IsWindowEnabled(hwnd_)) SetFocus(hwnd_);
  }

  // ---- Form side ----

  // The host moved, resized or framed the window: tell the model.
  void PushGeometryToModel() {
    if (hwnd_ == nullptr || busy() || IsIconic(hwnd_)) return;
    RECT outer{}, client{};
    if (!GetWindowRect(hwnd_, &outer) || !GetClientRect(hwnd_, &client)) return;
    ReportFormGeometry(
        backend::Rect{outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top},
        backend::Size{client.right, client.bottom});
  }

  // From now on the first activation fires the form's activation event.
  void ArmActivation() { activation_armed_ = true; }

  bool HandleFormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  // ---- Child side ----

  // A notification the control sent its parent (WM_COMMAND).
  void OnCommand(WORD code);
  void DrawListItem(const DRAWITEMSTRUCT& item);
  // Messages to a check list box before the list box itself sees them.
  bool HandleListMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

 protected:
  bool HasHostControl() const override { return hwnd_ != nullptr; }
  void ShowBounds(const backend::Rect& r) override;
  void ShowScale(int /*dpi*/) override {
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control()).font), TRUE);
  }
  void ShowVisible(bool visible) override;
  void ShowEnabled(bool enabled) override {
    if (!enabled) ReleaseFocus();
    EnableWindow(hwnd_, enabled ? TRUE : FALSE);
  }
  void ShowTabOrder() override {
    if (control().parent() != nullptr) ApplyTabOrder(*control().parent());
  }
  void ShowText(const std::string& caption) override {
    SetWindowTextA(hwnd_, control().kind() == ControlKind::kLabel ? ToHostText(caption).c_str()
                                                                  : caption.c_str());
  }
  void ShowDefault(bool is_default) override {
    SendMessageA(hwnd_, BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
  void ShowChecked(bool checked) override {
    SendMessageA(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (control().parent() != nullptr) UpdateRadioTabStops(*control().parent());
  }
  void ShowItems(const CheckListBox& list) override;
  void ShowItemChecks(const CheckListBox& list) override;
  void ShowItemHeight(int height) override;
  void ShowCurrentItem(int index) override;
  // The host may have kept another place or size for the window than the one asked for.
  void Shown(Property what) override {
    if (control().kind() == ControlKind::kForm &&
        (what == Property::kBounds || what == Property::kVisible)) {
      PushGeometryToModel();
    }
  }

 private:
  // Before the window hides or is disabled: the focus goes to the form, as in a dialog, so
  // that Enter keeps reaching the default button.
  void ReleaseFocus();
  void OnListClick(LPARAM lp);

  HWND hwnd_;
  bool activation_armed_ = false;
  HWND saved_focus_ = nullptr;
};

// Every peer of this backend is a Win32Peer.
Win32Peer* PeerOf(const Control& control) { return static_cast<Win32Peer*>(control.peer()); }

HWND HwndOf(const Control& control) {
  Win32Peer* peer = PeerOf(control);
  return peer != nullptr ? peer->hwnd() : nullptr;
}

void Win32Peer::ReleaseFocus() {
  HWND focus = GetFocus();
  if (focus == nullptr || (focus != hwnd_ && !IsChild(hwnd_, focus))) return;
  HWND root = GetAncestor(hwnd_, GA_ROOT);
  if (root != nullptr && root != hwnd_) SetFocus(root);
}

void Win32Peer::ShowBounds(const backend::Rect& r) {
  if (control().kind() == ControlKind::kForm) {
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    MoveWindow(hwnd_, r.left, r.top, r.width, r.height, TRUE);
  }
}

void Win32Peer::ShowVisible(bool visible) {
  if (control().kind() == ControlKind::kForm) {
    ShowWindow(hwnd_, visible ? SW_SHOWNORMAL : SW_HIDE);
    if (visible) SetForegroundWindow(hwnd_);
  } else {
    if (!visible) ReleaseFocus();
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  }
}

void Win32Peer::ShowItems(const CheckListBox& list) {
  SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < list.count(); ++i) {
    SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.item(i).c_str()));
  }
  SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
  ShowItemChecks(list);
  ShowCurrentItem(list.item_index());
}

void Win32Peer::ShowItemChecks(const CheckListBox& list) {
  for (int i = 0; i < list.count(); ++i) {
    SendMessageA(hwnd_, LB_SETITEMDATA, static_cast<WPARAM>(i),
                 list.checked(i) ? win32::kItemChecked : win32::kItemUnchecked);
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Peer::ShowItemHeight(int height) {
  if (height > 0) SendMessageA(hwnd_, LB_SETITEMHEIGHT, 0, MAKELPARAM(height, 0));
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Peer::ShowCurrentItem(int index) {
  const LRESULT current = SendMessageA(hwnd_, LB_GETCURSEL, 0, 0);
  if (current != index) SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

bool Win32Peer::HandleFormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  auto& form = static_cast<Form&>(control());
  switch (msg) {
    case WM_ACTIVATE: {
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        saved_focus_ = (focus != nullptr && IsChild(hwnd_, focus)) ? focus : nullptr;
        return false;
      }
      if (activation_armed_) PostMessageA(hwnd_, kMsgActivate, 0, 0);
      // Back to the control that had the focus, as in a dialog.
      if (saved_focus_ != nullptr && IsWindow(saved_focus_) && IsChild(hwnd_, saved_focus_) &&
          IsWindowVisible(saved_focus_) && IsWindowEnabled(saved_focus_)) {
        SetFocus(saved_focus_);
        result = 0;
        return true;
      }
      return false;
    }
    case kMsgActivate:
      form.Activate();  // fires only the first time
      result = 0;
      return true;
    case WM_CLOSE:
      form.UserClosed();
      result = 0;
      return true;
    case WM_DPICHANGED: {
      // Moved to a screen of another scale: the controls follow, and the window takes the
      // rectangle the system suggests.
      form.HostDpiChanged(HIWORD(wp));
      const auto* suggested = reinterpret_cast<const RECT*>(lp);
      if (suggested != nullptr) {
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      result = 0;
      return true;
    }
    case WM_SIZE:
      if (wp != SIZE_MINIMIZED) PushGeometryToModel();
      return false;
    case WM_MOVE:
      PushGeometryToModel();
      return false;
    case DM_GETDEFID: {
      // The dialog keys ask for the default button to draw it as such while the focus is on
      // a control that is no push button.
      const Button* button = DefaultButtonOf(form);
      result = button != nullptr ? MAKELRESULT(win32::ControlId(button->name()), DC_HASDEFID) : 0;
      return true;
    }
    case DM_SETDEFID:
      result = TRUE;  // the model keeps the default button
      return true;
    case WM_COMMAND:
      // IDOK and IDCANCEL without a control: Enter and Esc as a dialog sends them.
      if (lp == 0 && LOWORD(wp) == IDOK) {
        form.PressKey(Key::kEnter);
        result = 0;
        return true;
      }
      if (lp == 0 && LOWORD(wp) == IDCANCEL) {
        form.PressKey(Key::kEscape);
        result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

void Win32Peer::OnCommand(WORD code) {
  switch (control().kind()) {
    case ControlKind::kButton:
      if (code == BN_CLICKED) control().Click();  // nothing while hidden or disabled
      return;
    case ControlKind::kRadioButton:
      if (code == BN_CLICKED && control().Usable()) {
        static_cast<RadioButton&>(control()).SetChecked(true);
        control().Click();
      }
      return;
    case ControlKind::kCheckListBox:
      if (code == LBN_SELCHANGE) {
        const LRESULT index = SendMessageA(hwnd_, LB_GETCURSEL, 0, 0);
        static_cast<CheckListBox&>(control()).SetItemIndex(static_cast<int>(index));
      }
      return;
    default:
      return;
  }
}

void Win32Peer::DrawListItem(const DRAWITEMSTRUCT& d) {
  const auto& list = static_cast<const CheckListBox&>(control());
  HDC dc = d.hDC;
  if (d.itemID == static_cast<UINT>(-1)) {  // an empty list with the focus
    if ((d.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &d.rcItem);
    return;
  }
  const int index = static_cast<int>(d.itemID);
  if (index >= list.count()) return;
  const bool enabled = IsWindowEnabled(d.hwndItem) != FALSE;
  const bool selected = (d.itemState & ODS_SELECTED) != 0;

  FillRect(dc, &d.rcItem, GetSysColorBrush(COLOR_WINDOW));
  const int dpi = DpiOf(control());
  RECT box = CheckBoxRect(d.rcItem, dpi);
  UINT state = DFCS_BUTTONCHECK;
  if (list.checked(index)) state |= DFCS_CHECKED;
  if (!enabled) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, state);

  RECT text = d.rcItem;
  text.left = box.right + CheckGap(dpi);
  FillRect(dc, &text, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old_color = SetTextColor(dc, GetSysColor(!enabled   ? COLOR_GRAYTEXT
                                                          : selected ? COLOR_HIGHLIGHTTEXT
                                                                     : COLOR_WINDOWTEXT));
  HGDIOBJ old_font = SelectObject(dc, FontOf(control()).font);
  RECT inner = text;
  inner.left += CheckGap(dpi);
  const std::string& caption = list.item(index);
  DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &inner,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  SelectObject(dc, old_font);
  SetTextColor(dc, old_color);
  SetBkMode(dc, old_mode);
  if ((d.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &text);
}

void Win32Peer::OnListClick(LPARAM lp) {
  auto& list = static_cast<CheckListBox&>(control());
  if (!list.Usable()) return;
  const LRESULT hit = SendMessageA(hwnd_, LB_ITEMFROMPOINT, 0, lp);
  if (HIWORD(hit) != 0) return;  // below the last item
  const int index = LOWORD(hit);
  if (index >= list.count()) return;
  RECT item{};
  if (SendMessageA(hwnd_, LB_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
    return;
  }
  list.SetItemIndex(index);
  const int x = static_cast<short>(LOWORD(lp));
  const int dpi = DpiOf(control());
  if (x < CheckBoxRect(item, dpi).right + CheckGap(dpi)) {
    list.SetChecked(index, !list.checked(index));
  }
  list.Click();
}

bool Win32Peer::HandleListMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  auto& list = static_cast<CheckListBox&>(control());
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The list box selects the item and takes the focus first.
      result = DefSubclassProc(hwnd_, msg, wp, lp);
      OnListClick(lp);
      return true;
    case WM_KEYDOWN:
      if (wp != VK_SPACE) return false;
      if (list.Usable() && list.item_index() >= 0) {
        const int i = list.item_index();
        list.SetChecked(i, !list.checked(i));  // no click event
      }
      result = 0;
      return true;
    case WM_CHAR:
      if (wp != ' ') return false;
      result = 0;  // not a search for an item that starts with a space
      return true;
    default:
      return false;
  }
}

// Notifications of child controls, for the form and the panel alike.
bool HandleChildNotification(HWND parent, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND: {
      if (lp == 0) return false;
      Win32Peer* child = PeerOfHwnd(reinterpret_cast<HWND>(lp));
      if (child == nullptr) return false;
      child->OnCommand(HIWORD(wp));
      result = 0;
      return true;
    }
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      Win32Peer* child = d != nullptr ? PeerOfHwnd(d->hwndItem) : nullptr;
      if (child == nullptr || child->control().kind() != ControlKind::kCheckListBox) return false;
      child->DrawListItem(*d);
      result = TRUE;
      return true;
    }
    case WM_MEASUREITEM: {
      // Asked while the list box is being made; the model's item height follows at once.
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      if (m == nullptr || m->CtlType != ODT_LISTBOX) return false;
      Win32Peer* owner = PeerOfHwnd(parent);
      m->itemHeight = static_cast<UINT>(owner != nullptr ? FontOf(owner->control()).line_height
                                                         : USER_DEFAULT_SCREEN_DPI / 6);
      result = TRUE;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      return true;
    }
    default:
      return false;
  }
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (msg == WM_NCDESTROY) {
    if (Win32Peer* peer = PeerOfHwnd(hwnd)) peer->Detach();
    return DefWindowProcA(hwnd, msg, wp, lp);
  }
  if (Win32Peer* peer = PeerOfHwnd(hwnd)) {
    if (peer->HandleFormMessage(msg, wp, lp, result)) return result;
  }
  if (HandleChildNotification(hwnd, msg, wp, lp, result)) return result;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void PaintPanelEdge(HWND hwnd, HDC dc) {
  RECT r{};
  GetClientRect(hwnd, &r);
  DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  switch (msg) {
    case WM_NCDESTROY:
      if (Win32Peer* peer = PeerOfHwnd(hwnd)) peer->Detach();
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintPanelEdge(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      PaintPanelEdge(hwnd, reinterpret_cast<HDC>(wp));
      return 0;
    default:
      if (HandleChildNotification(hwnd, msg, wp, lp, result)) return result;
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ControlSubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR /*id*/,
                                     DWORD_PTR ref) {
  auto* peer = reinterpret_cast<Win32Peer*>(ref);
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, ControlSubclassProc, kSubclassId);
    peer->Detach();
    return DefSubclassProc(hwnd, msg, wp, lp);
  }
  LRESULT result = 0;
  if (peer->control().kind() == ControlKind::kCheckListBox &&
      peer->HandleListMessage(msg, wp, lp, result)) {
    return result;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

void RegisterClasses() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXA form{};
    form.cbSize = sizeof(form);
    form.lpfnWndProc = FormProc;
    form.hInstance = Instance();
    form.hCursor = LoadCursor(nullptr, IDC_ARROW);
    form.hIcon = LoadIconA(Instance(), MAKEINTRESOURCEA(1));
    if (form.hIcon == nullptr) form.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = win32::kFormClassName;
    RegisterClassExA(&form);

    WNDCLASSEXA panel{};
    panel.cbSize = sizeof(panel);
    panel.style = CS_HREDRAW | CS_VREDRAW;  // the edge follows the size
    panel.lpfnWndProc = PanelProc;
    panel.hInstance = Instance();
    panel.hCursor = LoadCursor(nullptr, IDC_ARROW);
    panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panel.lpszClassName = win32::kPanelClassName;
    RegisterClassExA(&panel);
    return true;
  }();
  (void)registered;
}

// Routes the keys a dialog answers through the model: Enter, Esc and Alt+letter. Returns
// whether the message was taken.
bool RouteKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSCHAR) return false;
  if (msg.hwnd == nullptr) return false;
  Win32Peer* root = PeerOfHwnd(GetAncestor(msg.hwnd, GA_ROOT));
  if (root == nullptr || root->control().kind() != ControlKind::kForm) return false;
  auto& form = static_cast<Form&>(root->control());

  // The model's focus is the host's.
  Control* focused = nullptr;
  for (HWND h = GetFocus(); h != nullptr && h != root->hwnd(); h = GetParent(h)) {
    if (Win32Peer* peer = PeerOfHwnd(h)) {
      focused = &peer->control();
      break;
    }
  }
  form.set_focused_control(focused);

  if (msg.message == WM_KEYDOWN) {
    if (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE) return false;
    if ((GetKeyState(VK_CONTROL) & 0x8000) != 0) return false;
    form.PressKey(msg.wParam == VK_RETURN ? Key::kEnter : Key::kEscape);
    return true;  // a key nothing answers is dropped, as in a dialog
  }
  const auto c = static_cast<unsigned char>(msg.wParam);
  if (msg.wParam > 0xff || std::isalnum(c) == 0) return false;
  // An Alt shortcut nothing answers goes on to the system (the window menu's letters).
  return form.PressAlt(static_cast<char>(c));
}

void Dispatch(MSG& msg) {
  if (RouteKey(msg)) return;
  if (msg.hwnd != nullptr) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    Win32Peer* peer = PeerOfHwnd(root);
    if (peer != nullptr && peer->control().kind() == ControlKind::kForm &&
        IsDialogMessageA(root, &msg)) {
      return;
    }
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

// While a Yes/No box is open: Esc answers No.
class EscapeAnswersNo {
 public:
  EscapeAnswersNo()
      : hook_(SetWindowsHookExA(WH_MSGFILTER, Filter, nullptr, GetCurrentThreadId())) {}
  ~EscapeAnswersNo() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  }
  EscapeAnswersNo(const EscapeAnswersNo&) = delete;
  EscapeAnswersNo& operator=(const EscapeAnswersNo&) = delete;

 private:
  static LRESULT CALLBACK Filter(int code, WPARAM wp, LPARAM lp) {
    const auto* msg = reinterpret_cast<const MSG*>(lp);
    if (code == MSGF_DIALOGBOX && msg != nullptr && msg->message == WM_KEYDOWN &&
        msg->wParam == VK_ESCAPE && msg->hwnd != nullptr) {
      HWND box = GetAncestor(msg->hwnd, GA_ROOT);
      HWND no = box != nullptr ? GetDlgItem(box, IDNO) : nullptr;
      if (no != nullptr) {
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), reinterpret_cast<LPARAM>(no));
        return 1;
      }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }

  HHOOK hook_;
};

}  // namespace

namespace win32 {

void* WindowOf(const Control& control) { return HwndOf(control); }

}  // namespace win32

namespace backend {

void InitializeHost() { RegisterClasses(); }

void TitleChanged(const std::string& /*title*/) {}

std::unique_ptr<UiPeer> CreatePeer(Control& control) {
  RegisterClasses();
  HWND parent = control.parent() != nullptr ? HwndOf(*control.parent()) : nullptr;
  const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32::ControlId(control.name())));
  constexpr DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS;
  HWND hwnd = nullptr;
  switch (control.kind()) {
    case ControlKind::kForm:
      hwnd = CreateWindowExA(kFormExStyle, win32::kFormClassName, control.caption().c_str(),
                             kFormStyle, control.left(), control.top(), control.width(),
                             control.height(), nullptr, nullptr, Instance(), nullptr);
      break;
    case ControlKind::kPanel:
      hwnd = CreateWindowExA(WS_EX_CONTROLPARENT, win32::kPanelClassName, "",
                             kChild | WS_CLIPCHILDREN, 0, 0, 0, 0, parent, id, Instance(), nullptr);
      break;
    case ControlKind::kLabel:
      hwnd =
          CreateWindowExA(0, win32::kLabelClassName, "", kChild | SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                          0, 0, 0, 0, parent, id, Instance(), nullptr);
      break;
    case ControlKind::kButton:
      hwnd = CreateWindowExA(0, win32::kButtonClassName, "", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0,
                             0, 0, 0, parent, id, Instance(), nullptr);
      break;
    case ControlKind::kRadioButton:
      hwnd = CreateWindowExA(0, win32::kButtonClassName, "", kChild | BS_AUTORADIOBUTTON, 0, 0, 0,
                             0, parent, id, Instance(), nullptr);
      break;
    case ControlKind::kCheckListBox:
      hwnd = CreateWindowExA(WS_EX_CLIENTEDGE, win32::kCheckListClassName, "",
                             kChild | WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED |
                                 LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                             0, 0, 0, 0, parent, id, Instance(), nullptr);
      break;
  }
  if (hwnd == nullptr) return nullptr;  // the model goes on without a window
  if (control.kind() == ControlKind::kForm) {
    static_cast<Form&>(control).HostDpiChanged(WindowDpi(hwnd));  // before anything is shown
  }
  auto peer = std::make_unique<Win32Peer>(control, hwnd);
  if (control.kind() != ControlKind::kForm && control.kind() != ControlKind::kPanel) {
    SetWindowSubclass(hwnd, ControlSubclassProc, kSubclassId,
                      reinterpret_cast<DWORD_PTR>(peer.get()));
  }
  return peer;
}

Size MeasureText(const Control& control, const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  const Fonts::Font& font = FontOf(control);
  ScreenDc dc(font.font);
  int width = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    RECT r{0, 0, 0, 0};
    DrawTextA(dc.get(), line.c_str(), static_cast<int>(line.size()), &r,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_LEFT | DT_TOP);
    width = std::max(width, static_cast<int>(r.right - r.left));
  }
  return Size{width, static_cast<int>(lines.size()) * font.line_height};
}

Size DefaultFrame() {
  RECT r{0, 0, 0, 0};
  AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
  return Size{r.right - r.left, r.bottom - r.top};
}

Rect Desktop() {
  RECT work{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left) {
    return Rect{0, 0, 1024, 768};
  }
  return Rect{work.left, work.top, work.right - work.left, work.bottom - work.top};
}

void RunLoop(Application& app, Form& form) {
  RegisterClasses();
  Win32Peer* peer = PeerOf(form);
  if (peer != nullptr) peer->ArmActivation();
  form.Show();
  if (peer != nullptr && peer->hwnd() != nullptr) {
    // Where no window manager activates the window, this fires the event.
    PostMessageA(peer->hwnd(), kMsgActivate, 0, 0);
  } else {
    form.Activate();
  }
  MSG msg;
  while (!app.terminated()) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;  // WM_QUIT from elsewhere, or no queue
    Dispatch(msg);
  }
}

void ProcessPending() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
      return;
    }
    Dispatch(msg);
  }
}

void TerminateRequested() {
  // Wakes the loop should it be waiting; it sees the request once the handlers have returned.
  PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
}

void ResetHost() {}

MessageAnswer ShowErrorBox(const std::string& text, MessageButtons buttons) {
  HWND owner = nullptr;
  if (Form* main = App().main_form()) {
    HWND hwnd = HwndOf(*main);
    if (hwnd != nullptr && IsWindowVisible(hwnd)) owner = hwnd;
  }
  UINT type = MB_ICONERROR | MB_SETFOREGROUND | (owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL);
  if (buttons == MessageButtons::kYesNo) {
    type |= MB_YESNO | MB_DEFBUTTON1;
    const EscapeAnswersNo escape;
    // 0 (the box could not be shown) counts as No, as a close does.
    return MessageBoxA(owner, ToHostText(text).c_str(), "Error", type) == IDYES
               ? MessageAnswer::kYes
               : MessageAnswer::kNo;
  }
  MessageBoxA(owner, ToHostText(text).c_str(), "Error", type | MB_OK);
  return MessageAnswer::kOk;
}

void SoundBeep() { MessageBeep(MB_OK); }

}  // namespace backend
}  // namespace platform
