// DRIVER.EXE: walks the real SETUP.EXE from outside, as a person would, and checks what it
// shows and what it leaves behind.
//
//   DRIVER.EXE install SETUP_DIR VERSION EXPECTED_DIR RECORD_FILE SHOTS_DIR [SOURCE_DIR]
//   DRIVER.EXE update  SETUP_DIR VERSION HOLD_DIR SHOTS_DIR
//   DRIVER.EXE missing SETUP_DIR
//   DRIVER.EXE images  SETUP_DIR VERSION IMAGES_DIR
//   DRIVER.EXE cancel  SETUP_DIR LOG_FILE
//   DRIVER.EXE choose  SETUP_DIR
//
// Paths are Windows paths; folders end in a backslash. SETUP_DIR holds SETUP.EXE and the disk
// set; the program is started there, with that folder as its working folder. Arguments are read
// in UTF-16, so SETUP_DIR may name a folder outside the ANSI code page.
//
//  install  no older installation: step 0, full mode, the action list (the install action's
//           mark toggled off and on by mouse, Next following it), step 8, then Next installs.
//           Every file of EXPECTED_DIR must be in C:\TABRIVAN\ with the same bytes, the program
//           must end, and INSTALL.EXE must have been started there (the stand-in writes
//           RECORD_FILE; the variable TABRIVANT_LAUNCH_RECORD tells it where). With SOURCE_DIR,
//           SETUP.EXE is started with --source SOURCE_DIR and reads the disk set there.
//  update   the update floppies into A:, which holds old files: the "not empty" question is
//           answered No with Esc (nothing changes), then Yes with Enter; each written floppy is
//           checked against its disk-set file and moved to HOLD_DIR\n\, as a person swaps
//           floppies; after the third, Finish ends the program.
//  missing  a disk set without DISK2.BIN: the start-up box names it, OK ends the program with
//           exit status 1, and no step was shown.
//  images   SETUP.EXE --floppy-images IMAGES_DIR: the update floppies with no question and no
//           box, IMAGES_DIR\DISK1.IMG to DISK3.IMG each 1,474,560 bytes afterwards, and Finish
//           ends the program. What the images hold is compared by the calling script.
//  cancel   SETUP.EXE --log LOG_FILE: the window carries the program's icon (not the stock
//           one), Cancel on step 0 ends the program with the cancel status 5, and LOG_FILE
//           holds the start, the first screen and the end with that status, each line stamped.
//  choose   SETUP.EXE --choose-source: the folder chooser comes before any window and its
//           Cancel ends the program with status 5.
//
// The window and its controls are found by class, caption and control ID
// (platform/widgets/ui_win32.h); buttons are pressed with BM_CLICK or keys posted to the window,
// boxes answered by their buttons or keys. Screenshots of steps 0, 3 (install) and 7 (update) go to
// SHOTS_DIR as BMP. Prints one line per stage and, at the end, "PASS <walk>" or "FAIL <walk>:
// <reason>". Exit status: 0 passed, 1 failed, 2 bad usage.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/screen_capture_win32.h"
#include "platform/widgets/ui_win32.h"

namespace {

namespace win32 = platform::win32;

constexpr DWORD kStartTimeoutMs = 60000;  // the first start of a Wine prefix is slow
constexpr DWORD kStepTimeoutMs = 20000;
constexpr DWORD kWorkTimeoutMs = 60000;  // installing, writing a floppy
constexpr DWORD kPollMs = 50;
constexpr char kBoxClass[] = "#32770";
constexpr char kBoxTitle[] = "Error";
constexpr char kFormCaption[] = "Tabrivant Setup";
constexpr int kBoxTextId = 0xFFFF;  // the static text of a message box

// ---- The texts the wizard shows -----------------------------------------------------------

std::string Step0Text() {
  return "An older version of Tabrivant was not found on this computer.\r\rChoose an option "
         "from below and click Next to continue.";
}
std::string Step2FullText(const std::string& v) {
  return "This procedure will do any of the following:\r\r1.  Create diskettes to install "
         "Tabrivant " +
         v + "\r    on any other computer.\r\r2.  Begin the installation of Tabrivant " + v +
         "\r    on this computer.\r\rClick on Next to continue.";
}
std::string Step2UpdateText(const std::string& v) {
  return "This procedure will create diskettes to update\rTabrivant to version " + v +
         " on another computer.\r\rThree diskettes are required.\r\rClick on Next to continue.";
}
std::string Step3Text() {
  return "Check what you want to do below.\r\rIf \"Create Tabrivant install diskettes\" is "
         "checked,\r3 empty 3-1/2\" floppy diskettes are required.";
}
std::string Step4Text() {
  return "3 empty diskettes are required.\r\rInsert empty floppy disk 1 and click on Next to "
         "continue.";
}
std::string InsertText(int n) {
  return "Insert empty floppy disk " + std::to_string(n) + " and click on Next to continue.";
}
std::string Step7UpdateText(const std::string& v) {
  return "Update disks for Tabrivant " + v +
         " have been created.\rTake the 3 disks to any computer that has Tabrivant,\rinsert "
         "disk 1 and enter A:\\INSTALL at the DOS prompt,\ror if using Windows: Click on "
         "Start, then Run and\renter A:\\INSTALL and click on OK.";
}
std::string Step8Text(const std::string& v) {
  return "Click on Next to install Tabrivant version " + v;
}
constexpr char kNotEmptyQuestion[] =
    "Floppy drive A: is not empty.  Do you want to\rdelete ALL files from diskette and continue?";

// ---- Helpers --------------------------------------------------------------------------------

struct WalkFailed {
  std::string why;
};

[[noreturn]] void Fail(std::string why) { throw WalkFailed{std::move(why)}; }

void Stage(const std::string& what) {
  std::printf("  %s\n", what.c_str());
  std::fflush(stdout);
}

// Line breaks as the program wrote them: "\r\n" back to "\r".
std::string Normalized(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

// For messages: line breaks shown as "\r".
std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c != '\n') {
      out += c;
    }
  }
  return "\"" + out + "\"";
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kPollMs);
  }
}

// The text of a window of another process. WM_GETTEXT first: Wine's copy of another process's
// window text, which GetWindowTextA reads, has lost its line breaks.
std::string WindowText(HWND hwnd) {
  char buffer[4096] = {};
  DWORD_PTR copied = 0;
  if (SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof(buffer), reinterpret_cast<LPARAM>(buffer),
                          SMTO_ABORTIFHUNG, 2000, &copied) == 0) {
    copied = static_cast<DWORD_PTR>(std::max(0, GetWindowTextA(hwnd, buffer, sizeof(buffer))));
  }
  return Normalized(std::string(buffer, std::min<size_t>(copied, sizeof(buffer) - 1)));
}

DWORD ProcessOf(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

// The first visible top-level window of `pid` with that class and caption, or nullptr.
HWND FindTopLevel(DWORD pid, const char* class_name, const char* caption) {
  struct Query {
    DWORD pid;
    const char* class_name;
    const char* caption;
    HWND found;
  } query{pid, class_name, caption, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto& q = *reinterpret_cast<Query*>(lp);
        char cls[256] = {};
        GetClassNameA(hwnd, cls, sizeof(cls));
        if (ProcessOf(hwnd) != q.pid || !IsWindowVisible(hwnd) || lstrcmpiA(cls, q.class_name) != 0)
          return TRUE;
        if (WindowText(hwnd) != q.caption) return TRUE;
        q.found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&query));
  return query.found;
}

// The control named `name` anywhere below `form`.
HWND FindControl(HWND form, const char* name) {
  struct Query {
    int id;
    HWND found;
  } query{win32::ControlId(name), nullptr};
  EnumChildWindows(
      form,
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto& q = *reinterpret_cast<Query*>(lp);
        if (GetDlgCtrlID(hwnd) != q.id) return TRUE;
        q.found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&query));
  if (query.found == nullptr) Fail(std::string("no control ") + name);
  return query.found;
}

LRESULT Ask(HWND hwnd, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutA(hwnd, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &result) == 0) {
    Fail("the window does not answer");
  }
  return static_cast<LRESULT>(result);
}

void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void PressKey(HWND window, WPARAM vk) {
  PostMessageA(window, WM_KEYDOWN, vk, 1);
  PostMessageA(window, WM_KEYUP, vk, (1u << 30) | (1u << 31) | 1);
}

void PressAlt(HWND window, char letter) {
  PostMessageA(window, WM_SYSCHAR, static_cast<WPARAM>(letter), (1 << 29) | 1);
}

// A mouse click at (x, y) in the client area of `window`.
void MouseClick(HWND window, int x, int y) {
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char chunk[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, chunk, sizeof(chunk), &got, nullptr) != 0) && got > 0) {
    bytes.append(chunk, got);
  }
  CloseHandle(file);
  return ok;
}

// The names in `dir` (ending in a backslash), files and folders, without "." and "..".
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

void ExpectSameFile(const std::string& actual, const std::string& expected) {
  std::string a, e;
  if (!ReadWholeFile(expected, e)) Fail("cannot read " + expected);
  if (!ReadWholeFile(actual, a)) Fail(actual + " is missing");
  if (a != e) Fail(actual + " differs from " + expected);
}

// Writes the window's place on the screen as a 24-bit BMP.
void SaveScreenshot(HWND window, const std::string& path) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Ask(window, WM_NULL);  // the program's thread is back in its loop
  Sleep(400);            // and has painted
  RECT r{};
  GetWindowRect(window, &r);
  if (r.right <= r.left || r.bottom <= r.top) Fail("the window has no size");
  const bool written = platform::testing::WriteBmp(platform::testing::CaptureScreen(r), path);
  if (!written) Fail("cannot write the screenshot " + path);
  Stage("screenshot " + path);
}

// ---- The program under test -----------------------------------------------------------------

std::wstring Utf16(const std::string& utf8) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
  return text;
}

std::string Utf8(const wchar_t* utf16) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16, -1, text.data(), length, nullptr, nullptr);
  text.pop_back();  // the terminating NUL
  return text;
}

class Setup {
 public:
  // Starts SETUP.EXE in `dir` (UTF-8) with the command-line arguments `arguments` ("" for
  // none).
  explicit Setup(const std::string& dir, const std::string& arguments = "") {
    const std::string exe = dir + "SETUP.EXE";
    const std::wstring wide_exe = Utf16(exe);
    const std::wstring wide_dir = Utf16(dir);
    std::wstring command =
        L"\"" + wide_exe + L"\"" + (arguments.empty() ? L"" : L" " + Utf16(arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(wide_exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        wide_dir.c_str(), &startup, &process_)) {
      Fail("cannot start " + exe);
    }
    Stage("started " + exe);
  }

  ~Setup() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 3);  // a failed walk leaves no program behind
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }

  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  DWORD pid() const { return process_.dwProcessId; }

  HWND WaitForForm() {
    HWND form = nullptr;
    if (!WaitFor(
            [&] {
              return (form = FindTopLevel(pid(), win32::kFormClassName, kFormCaption)) != nullptr;
            },
            kStartTimeoutMs)) {
      Fail("no window \"Tabrivant Setup\"");
    }
    return form;
  }

  HWND WaitForBox(DWORD timeout_ms = kStepTimeoutMs) {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindTopLevel(pid(), kBoxClass, kBoxTitle)) != nullptr; },
                 timeout_ms)) {
      Fail("no \"Error\" box");
    }
    return box;
  }

  bool HasBox() const { return FindTopLevel(pid(), kBoxClass, kBoxTitle) != nullptr; }

  // Waits for the program's end with exit status `expected_code`: 0 after a normal end, 1
  // after a box that ended the program.
  void WaitForExit(DWORD timeout_ms, DWORD expected_code = 0) {
    if (WaitForSingleObject(process_.hProcess, timeout_ms) != WAIT_OBJECT_0) {
      Fail("the program did not end");
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    if (code != expected_code) Fail("the program ended with status " + std::to_string(code));
    Stage("the program ended");
  }

 private:
  PROCESS_INFORMATION process_{};
};

// The window's controls, by name.
struct Wizard {
  explicit Wizard(HWND form_window)
      : form(form_window),
        label1(FindControl(form, "Label1")),
        next(FindControl(form, "NextBut")),
        back(FindControl(form, "BackBut")),
        cancel(FindControl(form, "CanBut")),
        radio1(FindControl(form, "RadioButton1")),
        radio2(FindControl(form, "RadioButton2")),
        list(FindControl(form, "CheckListBox1")) {}

  std::string Label() const { return WindowText(label1); }

  // Waits until Label1 reads `text`; `what` names the screen in messages.
  void ExpectScreen(const std::string& text, const std::string& what,
                    DWORD timeout_ms = kStepTimeoutMs) const {
    if (!WaitFor([&] { return Label() == text; }, timeout_ms)) {
      Fail("expected " + what + " " + Shown(text) + ", Label1 reads " + Shown(Label()));
    }
    Stage(what);
  }

  static void ExpectShown(HWND control, bool shown, const char* name) {
    if ((IsWindowVisible(control) != FALSE) != shown) {
      Fail(std::string(name) + (shown ? " is hidden" : " is shown"));
    }
  }

  static void ExpectEnabled(HWND control, bool enabled, const char* name) {
    if (!WaitFor([&] { return (IsWindowEnabled(control) != FALSE) == enabled; }, kStepTimeoutMs)) {
      Fail(std::string(name) + (enabled ? " is disabled" : " is enabled"));
    }
  }

  bool Checked(HWND radio) const { return Ask(radio, BM_GETCHECK) == BST_CHECKED; }
  bool ItemChecked(int index) const {
    return Ask(list, LB_GETITEMDATA, static_cast<WPARAM>(index)) == win32::kItemChecked;
  }

  // A mouse click on the check box of item `index`.
  void ClickItemCheckBox(int index) const {
    const int height = static_cast<int>(Ask(list, LB_GETITEMHEIGHT, 0));
    MouseClick(list, 6, index * height + height / 2);
  }

  HWND form, label1, next, back, cancel, radio1, radio2, list;
};

std::string BoxText(HWND box) { return WindowText(GetDlgItem(box, kBoxTextId)); }

void ExpectBox(HWND box, const std::string& text) {
  if (BoxText(box) != text) Fail("box reads " + Shown(BoxText(box)) + ", not " + Shown(text));
  Stage("box " + Shown(text));
}

void WaitBoxGone(const Setup& setup) {
  if (!WaitFor([&] { return !setup.HasBox(); }, kStepTimeoutMs)) Fail("the box stays");
}

// ---- The walks ------------------------------------------------------------------------------

void InstallWalk(const std::string& setup_dir, const std::string& version,
                 const std::string& expected_dir, const std::string& record,
                 const std::string& shots, const std::string& source_dir) {
  DeleteFileA(record.c_str());
  SetEnvironmentVariableA("TABRIVANT_LAUNCH_RECORD", record.c_str());
  Setup setup(setup_dir, source_dir.empty()
                             ? ""
                             : "--source \"" + source_dir.substr(0, source_dir.size() - 1) + "\"");
  Wizard w(setup.WaitForForm());

  w.ExpectScreen(Step0Text(), "step 0");
  Wizard::ExpectShown(w.back, false, "BackBut");
  if (!w.Checked(w.radio1)) Fail("RadioButton1 is not checked");
  SaveScreenshot(w.form, shots + "step0.bmp");

  Click(w.radio2);
  if (!WaitFor([&] { return w.Checked(w.radio2) && !w.Checked(w.radio1); }, kStepTimeoutMs)) {
    Fail("a click does not check RadioButton2");
  }
  PressKey(w.form, VK_RETURN);  // the default button
  w.ExpectScreen(Step2FullText(version), "step 2 (full mode) by Enter");
  Wizard::ExpectShown(w.back, false, "BackBut");

  Click(w.next);
  w.ExpectScreen(Step3Text(), "step 3");
  Wizard::ExpectShown(w.list, true, "CheckListBox1");
  Wizard::ExpectShown(w.back, true, "BackBut");
  if (Ask(w.list, LB_GETCOUNT) != 2 || w.ItemChecked(0) || !w.ItemChecked(1)) {
    Fail("the action list is not: disks unchecked, install checked");
  }
  SaveScreenshot(w.form, shots + "step3.bmp");

  w.ClickItemCheckBox(1);
  if (!WaitFor([&] { return !w.ItemChecked(1); }, kStepTimeoutMs)) {
    Fail("a click on the install action's check box does not clear it");
  }
  Wizard::ExpectEnabled(w.next, false, "NextBut with no action checked");
  w.ClickItemCheckBox(1);
  if (!WaitFor([&] { return w.ItemChecked(1); }, kStepTimeoutMs)) {
    Fail("a second click does not check the install action again");
  }
  Wizard::ExpectEnabled(w.next, true, "NextBut with the install action checked");
  Stage("install action toggled off and on; Next followed");

  Click(w.next);
  w.ExpectScreen(Step8Text(version), "step 8");
  Click(w.next);
  setup.WaitForExit(kWorkTimeoutMs);

  const std::string install_dir = "C:\\TABRIVAN\\";
  const std::vector<std::string> expected = Listing(expected_dir);
  if (expected.empty()) Fail("nothing expected in " + expected_dir);
  for (const std::string& name : expected) ExpectSameFile(install_dir + name, expected_dir + name);
  Stage(std::to_string(expected.size()) + " files in " + install_dir + " as extracted");

  std::string launched;
  if (!WaitFor([&] { return ReadWholeFile(record, launched); }, kStepTimeoutMs)) {
    Fail("INSTALL.EXE was not started (no " + record + ")");
  }
  // Started as the shell's "open" does: that program, in that folder, a normal window, no
  // parameters.
  const std::string program = install_dir + "INSTALL.EXE";
  const std::string wanted = "module=" + program + "\r\ncwd=C:\\TABRIVAN\r\nshow=1\r\ncommand=";
  if (lstrcmpiA(launched.substr(0, wanted.size()).c_str(), wanted.c_str()) != 0) {
    Fail("INSTALL.EXE started as " + Shown(launched) + ", not " + Shown(wanted));
  }
  std::string command = launched.substr(wanted.size());
  command = command.substr(0, command.find_last_not_of(" \r\n") + 1);
  if (lstrcmpiA(command.c_str(), program.c_str()) != 0 &&
      lstrcmpiA(command.c_str(), ("\"" + program + "\"").c_str()) != 0) {
    Fail("INSTALL.EXE got the command line " + Shown(command));
  }
  Stage("INSTALL.EXE started in C:\\TABRIVAN, a normal window, no parameters");
}

void UpdateWalk(const std::string& setup_dir, const std::string& version,
                const std::string& hold_dir, const std::string& shots) {
  const std::string floppy = "A:\\";
  if (Listing(floppy).empty()) Fail("the walk wants old files on A:");
  Setup setup(setup_dir);
  Wizard w(setup.WaitForForm());

  w.ExpectScreen(Step0Text(), "step 0");
  if (!w.Checked(w.radio1)) Fail("RadioButton1 is not checked");
  PressKey(w.form, VK_RETURN);
  w.ExpectScreen(Step2UpdateText(version), "step 2 (update) by Enter");
  Wizard::ExpectShown(w.back, true, "BackBut");
  PressAlt(w.form, 'n');
  w.ExpectScreen(Step4Text(), "step 4 by Alt+N");

  // Floppy 1 is not empty: No first (Esc), then Yes (Enter).
  Click(w.next);
  HWND box = setup.WaitForBox();
  ExpectBox(box, kNotEmptyQuestion);
  PressKey(box, VK_ESCAPE);
  WaitBoxGone(setup);
  w.ExpectScreen(Step4Text(), "answered No with Esc: still step 4");
  if (Listing(floppy).empty()) Fail("the answer No cleared the floppy");
  Wizard::ExpectShown(w.next, true, "NextBut");
  Wizard::ExpectShown(w.back, true, "BackBut");

  Click(w.next);
  box = setup.WaitForBox();
  ExpectBox(box, kNotEmptyQuestion);
  PressKey(box, VK_RETURN);  // Yes, the default
  w.ExpectScreen(InsertText(2), "answered Yes with Enter: floppy 1 written", kWorkTimeoutMs);

  const char* const written[] = {"INSTALL.EXE", "DISK2.BIN", "DISK3.BIN"};
  const char* const sources[] = {"DISK1.EXE", "DISK2.BIN", "DISK3.BIN"};
  for (int n = 1; n <= 3; ++n) {
    if (n > 1) {
      Click(w.next);
      if (n == 2) w.ExpectScreen(InsertText(3), "floppy 2 written", kWorkTimeoutMs);
      if (n == 3)
        w.ExpectScreen(Step7UpdateText(version), "floppy 3 written: step 7", kWorkTimeoutMs);
    }
    const std::vector<std::string> names = Listing(floppy);
    if (names.size() != 1 || lstrcmpiA(names[0].c_str(), written[n - 1]) != 0) {
      Fail("floppy " + std::to_string(n) + " does not hold just " + written[n - 1]);
    }
    ExpectSameFile(floppy + written[n - 1], setup_dir + sources[n - 1]);
    // Swap floppies: the written one goes to the pile.
    const std::string pile = hold_dir + std::to_string(n) + "\\";
    CreateDirectoryA(pile.c_str(), nullptr);
    if (!MoveFileExA((floppy + written[n - 1]).c_str(), (pile + written[n - 1]).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
      Fail("cannot take floppy " + std::to_string(n) + " out");
    }
    Stage("floppy " + std::to_string(n) + " holds " + written[n - 1] + " as " + sources[n - 1]);
  }

  if (WindowText(w.next) != "&Finish") Fail("NextBut reads " + Shown(WindowText(w.next)));
  Wizard::ExpectShown(w.cancel, false, "CanBut");
  Wizard::ExpectShown(w.back, false, "BackBut");
  SaveScreenshot(w.form, shots + "step7.bmp");
  Click(w.next);
  setup.WaitForExit(kStepTimeoutMs);
}

void ImagesWalk(const std::string& setup_dir, const std::string& version,
                const std::string& images_dir) {
  for (int n = 1; n <= 3; ++n) {
    DeleteFileA((images_dir + "DISK" + std::to_string(n) + ".IMG").c_str());
  }
  Setup setup(setup_dir, "--floppy-images \"" + images_dir.substr(0, images_dir.size() - 1) + "\"");
  Wizard w(setup.WaitForForm());
  w.ExpectScreen(Step0Text(), "step 0");
  PressKey(w.form, VK_RETURN);
  w.ExpectScreen(Step2UpdateText(version), "step 2 (update)");
  Click(w.next);
  w.ExpectScreen(Step4Text(), "step 4");
  Click(w.next);
  w.ExpectScreen(InsertText(2), "image 1 written", kWorkTimeoutMs);
  Click(w.next);
  w.ExpectScreen(InsertText(3), "image 2 written", kWorkTimeoutMs);
  Click(w.next);
  w.ExpectScreen(Step7UpdateText(version), "image 3 written: step 7", kWorkTimeoutMs);
  if (setup.HasBox()) Fail("a box came");
  for (int n = 1; n <= 3; ++n) {
    const std::string image = images_dir + "DISK" + std::to_string(n) + ".IMG";
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(image.c_str(), GetFileExInfoStandard, &data) ||
        data.nFileSizeHigh != 0 || data.nFileSizeLow != 1'474'560) {
      Fail(image + " is missing or not 1,474,560 bytes");
    }
  }
  Stage("DISK1.IMG to DISK3.IMG in " + images_dir);
  Click(w.next);
  setup.WaitForExit(kStepTimeoutMs);
}

void MissingDisk2Walk(const std::string& setup_dir) {
  Setup setup(setup_dir);
  HWND box = setup.WaitForBox(kStartTimeoutMs);
  ExpectBox(box, "File " + setup_dir + "DISK2.BIN not found.");
  if (HWND form = FindTopLevel(setup.pid(), win32::kFormClassName, kFormCaption)) {
    if (!Wizard(form).Label().empty()) Fail("a step is shown behind the box");
  }
  Click(GetDlgItem(box, IDOK));
  setup.WaitForExit(kStepTimeoutMs, 1);
  if (setup.HasBox()) Fail("another box came");
}

// Whether the top left corner of `window` on the screen, where the title bar shows the window's
// icon, holds the green of the program's icon (app/tabrivant-setup.svg: #2e9e44, blended with
// the label's cream at 16 pixels): a few pixels whose green stands well above their red and blue,
// which neither the stock icon nor the frame has. Wine keeps another process's class icon from
// GetClassLongPtr, so the driver looks at what is drawn.
bool TitleBarHasIconGreen(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  Ask(window, WM_NULL);
  Sleep(400);
  RECT r{};
  GetWindowRect(window, &r);
  constexpr int kCorner = 40;
  const platform::testing::ScreenPixels corner =
      platform::testing::CaptureScreen(RECT{r.left, r.top, r.left + kCorner, r.top + kCorner});
  int green = 0;
  for (int y = 0; y < corner.height; ++y) {
    for (int x = 0; x < corner.width; ++x) {
      const unsigned char* pixel = corner.Pixel(x, y);  // blue, green, red, unused
      if (pixel[1] > pixel[2] + 40 && pixel[1] > pixel[0] + 40) ++green;
    }
  }
  return green >= 4;
}

void CancelWalk(const std::string& setup_dir, const std::string& log) {
  DeleteFileA(log.c_str());
  Setup setup(setup_dir, "--log \"" + log + "\"");
  Wizard w(setup.WaitForForm());
  w.ExpectScreen(Step0Text(), "step 0");
  if (!TitleBarHasIconGreen(w.form)) Fail("the title bar does not show the program's icon");
  Stage("the window has the program's icon");
  Click(w.cancel);
  setup.WaitForExit(kStepTimeoutMs, 5);
  std::string text;
  if (!ReadWholeFile(log, text)) Fail("no log " + log);
  std::vector<std::string> events;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    // "2026-12-17 13:14:06 event"
    if (line.size() < 20 || line[4] != '-' || line[13] != ':' || line[19] != ' ') {
      Fail("log line without its time: " + Shown(line));
    }
    events.push_back(line.substr(20));
  }
  if (events.empty() || events.front().rfind("start SETUP.EXE ", 0) != 0) {
    Fail("the log does not start with the start");
  }
  // The log writes a line break inside a text as a backslash and 'r'.
  std::string screen = "screen 0: ";
  for (char c : Step0Text()) screen += c == '\r' ? std::string("\\r") : std::string(1, c);
  const bool shown = std::find(events.begin(), events.end(), screen) != events.end();
  if (!shown) Fail("the log has no line for step 0");
  if (events.back() != "end, exit status 5") Fail("the log ends with " + Shown(events.back()));
  Stage("the log: the start, step 0, the end with status 5");
}

// The folder chooser's window: a dialog of the program's that is not the wizard's "Error" box.
HWND FindChooser(DWORD pid) {
  struct Query {
    DWORD pid;
    HWND found;
  } query{pid, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto& q = *reinterpret_cast<Query*>(lp);
        char cls[256] = {};
        GetClassNameA(hwnd, cls, sizeof(cls));
        if (ProcessOf(hwnd) != q.pid || !IsWindowVisible(hwnd) || lstrcmpA(cls, kBoxClass) != 0 ||
            WindowText(hwnd) == kBoxTitle) {
          return TRUE;
        }
        q.found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&query));
  return query.found;
}

void ChooseWalk(const std::string& setup_dir) {
  Setup setup(setup_dir, "--choose-source");
  HWND chooser = nullptr;
  if (!WaitFor([&] { return (chooser = FindChooser(setup.pid())) != nullptr; }, kStartTimeoutMs)) {
    Fail("no folder chooser");
  }
  Stage("folder chooser " + Shown(WindowText(chooser)));
  if (FindTopLevel(setup.pid(), win32::kFormClassName, kFormCaption) != nullptr) {
    Fail("the wizard's window is there before a folder was chosen");
  }
  PostMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
  setup.WaitForExit(kStepTimeoutMs, 5);
}

int Usage() {
  std::fprintf(stderr,
               "usage: DRIVER.EXE install SETUP_DIR VERSION EXPECTED_DIR RECORD_FILE SHOTS_DIR "
               "[SOURCE_DIR]\n"
               "       DRIVER.EXE update SETUP_DIR VERSION HOLD_DIR SHOTS_DIR\n"
               "       DRIVER.EXE missing SETUP_DIR\n"
               "       DRIVER.EXE images SETUP_DIR VERSION IMAGES_DIR\n"
               "       DRIVER.EXE cancel SETUP_DIR LOG_FILE\n"
               "       DRIVER.EXE choose SETUP_DIR\n");
  return 2;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv != nullptr && i < argc; ++i) args.push_back(Utf8(argv[i]));
  LocalFree(argv);
  if (args.empty()) return Usage();
  const std::string& walk = args[0];
  std::function<void()> run;
  if (walk == "install" && (args.size() == 6 || args.size() == 7)) {
    run = [&] {
      InstallWalk(args[1], args[2], args[3], args[4], args[5], args.size() == 7 ? args[6] : "");
    };
  } else if (walk == "update" && args.size() == 5) {
    run = [&] { UpdateWalk(args[1], args[2], args[3], args[4]); };
  } else if (walk == "images" && args.size() == 4) {
    run = [&] { ImagesWalk(args[1], args[2], args[3]); };
  } else if (walk == "missing" && args.size() == 2) {
    run = [&] { MissingDisk2Walk(args[1]); };
  } else if (walk == "cancel" && args.size() == 3) {
    run = [&] { CancelWalk(args[1], args[2]); };
  } else if (walk == "choose" && args.size() == 2) {
    run = [&] { ChooseWalk(args[1]); };
  } else {
    return Usage();
  }
  std::printf("%s\n", walk.c_str());
  const auto start = std::chrono::steady_clock::now();
  try {
    run();
  } catch (const WalkFailed& failed) {
    std::printf("FAIL %s: %s\n", walk.c_str(), failed.why.c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("PASS %s (%.1f s)\n", walk.c_str(), seconds);
  return 0;
}
