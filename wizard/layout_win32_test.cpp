// The wizard's window on the Win32 backend at the screen's display scale, under Wine on a
// display (scripts/test-windows-e2e.sh runs it once per dpi, with the prefix's LogPixels set and
// TABRIVANT_EXPECTED_DPI naming it). The program is per-monitor aware, as SETUP.EXE's manifest
// makes SETUP.EXE. For every screen: every visible control lies inside its parent's client area
// and the window's, and its text, measured in the control's own font (per line for a label),
// fits the control's client rectangle. The screens are reached by the step machine itself, from
// the window as Initialize leaves it; with TABRIVANT_SCREENSHOT_DIR each is saved as a BMP.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "diskset/state.h"
#include "diskset/writer.h"
#include "platform/testing/screen_capture_win32.h"
#include "platform/widgets/ui.h"
#include "wizard/dos_setup.h"
#include "wizard/sample_disk_set.h"

namespace wizard {
namespace {

// The check box of an item of the action list, and the gaps around it, as the backend draws
// them: a side of 13 pixels at 96 dpi, gaps of 2 pixels at the designed 120 dpi.
int CheckBoxRoom(int dpi) { return MulDiv(13, dpi, 96) + 3 * MulDiv(2, dpi, 120); }

int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  const auto get = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  return get != nullptr ? static_cast<int>(get(hwnd)) : 96;
}

// Per-monitor aware (v2), as SETUP.EXE's manifest declares; before the first window.
void BecomeDpiAware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  const auto set = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "SetProcessDpiAwarenessContext")));
  if (set != nullptr) set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof(name));
  return name;
}

std::string TextOf(HWND hwnd) {
  char buffer[2048] = {};
  const int n = GetWindowTextA(hwnd, buffer, sizeof(buffer));
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

// Measures texts in a control's own font.
class FontOf {
 public:
  explicit FontOf(HWND hwnd)
      : hwnd_(hwnd),
        dc_(GetDC(hwnd)),
        old_(SelectObject(dc_, reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd, WM_GETFONT, 0, 0)))) {
    GetTextMetricsA(dc_, &tm_);
  }
  ~FontOf() {
    SelectObject(dc_, old_);
    ReleaseDC(hwnd_, dc_);
  }
  FontOf(const FontOf&) = delete;
  FontOf& operator=(const FontOf&) = delete;

  int line_height() const { return tm_.tmHeight; }
  // A line's width; with `prefix`, "&" marks a shortcut as in a button's caption.
  int Width(const std::string& line, bool prefix) const {
    RECT r{0, 0, 0, 0};
    DrawTextA(dc_, line.c_str(), static_cast<int>(line.size()), &r,
              DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | (prefix ? 0 : DT_NOPREFIX));
    return r.right - r.left;
  }

 private:
  HWND hwnd_;
  HDC dc_;
  HGDIOBJ old_;
  TEXTMETRICA tm_{};
};

RECT RectIn(HWND hwnd, HWND parent) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Shown(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// Checks one visible control of the window `form`.
void CheckControl(HWND control, HWND form, int dpi) {
  const std::string cls = ClassOf(control);
  const std::string text = TextOf(control);
  SCOPED_TRACE(cls + " \"" + text + "\"");
  RECT form_client{};
  GetClientRect(form, &form_client);
  EXPECT_TRUE(Inside(RectIn(control, form), form_client))
      << Shown(RectIn(control, form)) << " reaches out of the window's client area "
      << Shown(form_client);
  HWND parent = GetParent(control);
  if (parent != form) {
    RECT parent_client{};
    GetClientRect(parent, &parent_client);
    EXPECT_TRUE(Inside(RectIn(control, parent), parent_client))
        << Shown(RectIn(control, parent)) << " reaches out of its parent's client area "
        << Shown(parent_client);
  }
  RECT client{};
  GetClientRect(control, &client);
  const FontOf font(control);
  if (cls == "Static" || cls == "Button") {
    EXPECT_FALSE(text.empty()) << "shows no text";  // a shown text measured, not an empty one
  }
  if (cls == "Static") {
    const std::vector<std::string> lines = Lines(text);
    for (const std::string& line : lines) {
      EXPECT_LE(font.Width(line, false), client.right) << "line \"" << line << "\" is cut off";
    }
    EXPECT_LE(static_cast<int>(lines.size()) * font.line_height(), client.bottom)
        << "the last line is cut off";
  } else if (cls == "Button") {
    const LONG_PTR type = GetWindowLongPtrA(control, GWL_STYLE) & BS_TYPEMASK;
    const int glyph = type == BS_AUTORADIOBUTTON ? CheckBoxRoom(dpi) : 0;
    EXPECT_LE(glyph + font.Width(text, true), client.right) << "the caption is cut off";
    EXPECT_LE(font.line_height(), client.bottom) << "the caption is cut off";
  } else if (cls == "ListBox") {
    const int item_height = static_cast<int>(SendMessageA(control, LB_GETITEMHEIGHT, 0, 0));
    EXPECT_LE(font.line_height(), item_height) << "the items' texts are cut off";
    const int count = static_cast<int>(SendMessageA(control, LB_GETCOUNT, 0, 0));
    EXPECT_LE(count * item_height, client.bottom) << "not every item is shown";
    for (int i = 0; i < count; ++i) {
      char item[512] = {};
      SendMessageA(control, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      EXPECT_LE(CheckBoxRoom(dpi) + font.Width(item, false), client.right)
          << "item \"" << item << "\" is cut off";
    }
  }
}

// Writes the window as a 24-bit BMP, as the screen shows it.
bool SaveScreenshot(HWND window, const std::string& path) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r{};
  GetWindowRect(window, &r);
  return platform::testing::WriteBmp(platform::testing::CaptureScreen(r), path);
}

struct Screen {
  const char* name;
  void (*show)();
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

// From the first screen (step 0, no older installation) to the screen of a step.
void ShowScreen(int step, bool full_mode) {
  HideStepControls();
  FullMode = full_mode;
  FillActionList();
  CurrentStep = step;
  ShowStep();
}

const Screen kScreens[] = {
    {"Step0", [] {}},
    {"Step2Update", [] { ShowScreen(kStepOverview, false); }},
    {"Step2Full", [] { ShowScreen(kStepOverview, true); }},
    {"Step3", [] { ShowScreen(kStepActionList, true); }},
    {"Step4", [] { ShowScreen(kStepAskFirstDisk, false); }},
    {"Step8", [] { ShowScreen(kStepConfirmInstall, true); }},
    // The three floppies written: the completion text.
    {"DoneUpdate",
     [] {
       DiskDone = {true, true, true, true};
       ShowScreen(kStepWriteLastDisk, false);
     }},
    {"DoneFull",
     [] {
       DiskDone = {true, true, true, true};
       ShowScreen(kStepWriteLastDisk, true);
     }},
};

class Win32Layout : public ::testing::TestWithParam<Screen> {
 protected:
  static void SetUpTestSuite() {
    BecomeDpiAware();
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    kit_ = std::string(temp) + "TABRLAYOUT\\";
    CreateDirectoryA(kit_.c_str(), nullptr);
    const testing::SampleDiskSet set;
    ASSERT_TRUE(diskset::WriteDiskSet(kit_, set.Image(1), set.Image(2), set.Image(3)));
  }

  void SetUp() override {
    ResetWizardState();
    platform::App().Reset();
    platform::App().Initialize();
    platform::App().SetTitle("Tabrivant Setup");
    SourceFolder = kit_;
    std::string error;
    form_ = CreateInstForm(error);
    ASSERT_NE(form_, nullptr) << error;
    platform::App().CreateForm(*form_);
    form_->Realize();
    form_->Show();
    platform::App().ProcessMessages();
    form_->Initialize();  // the relayout by the window's size, then step 0
    platform::App().ProcessMessages();
  }

  void TearDown() override {
    form_.reset();
    platform::App().Reset();
    ResetWizardState();
  }

  static std::string kit_;
  std::unique_ptr<TInstForm> form_;
};

std::string Win32Layout::kit_;

TEST_P(Win32Layout, EveryTextFitsItsControlAndEveryControlTheWindow) {
  ASSERT_FALSE(platform::App().terminated()) << "the disk set was refused";
  GetParam().show();
  platform::App().ProcessMessages();
  HWND form = FindWindowA("TabrivantForm", "Tabrivant Setup");
  ASSERT_NE(form, nullptr);
  const int dpi = WindowDpi(form);
  if (const char* expected = std::getenv("TABRIVANT_EXPECTED_DPI")) {
    ASSERT_EQ(dpi, std::atoi(expected)) << "the prefix's LogPixels did not take";
  }
  SCOPED_TRACE("at " + std::to_string(dpi) + " dpi");
  std::vector<HWND> controls;
  EnumChildWindows(
      form,
      [](HWND hwnd, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  int checked = 0;
  for (HWND control : controls) {
    if (!IsWindowVisible(control)) continue;
    CheckControl(control, form, dpi);
    ++checked;
  }
  EXPECT_GE(checked, 3);  // the panel, the label and a button at least

  // TABRIVANT_SCREENSHOT_DIR: each screen at this dpi as layout-DPI-SCREEN.bmp there.
  if (const char* dir = std::getenv("TABRIVANT_SCREENSHOT_DIR")) {
    const std::string path =
        std::string(dir) + "\\layout-" + std::to_string(dpi) + "-" + GetParam().name + ".bmp";
    EXPECT_TRUE(SaveScreenshot(form, path)) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, Win32Layout, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace wizard
