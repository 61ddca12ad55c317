// SETUP.EXE is a windowed program: it has standard output when it was started with one
// redirected (a file, a pipe) or from a console it can attach to; otherwise it answers with
// a box.
#include <windows.h>

#include <string>

#include "app/console.h"

namespace app {

const char kProgramName[] = "SETUP.EXE";
const SlashHelp kSlashHelp = SlashHelp::kAccepted;

namespace {

// The handle of standard output or error (`which`), or nullptr when there is none. Attaches
// to the parent's console once when the process was given no handle of its own.
HANDLE StandardHandle(DWORD which) {
  const HANDLE given = ::GetStdHandle(which);
  if (given != nullptr && given != INVALID_HANDLE_VALUE &&
      ::GetFileType(given) != FILE_TYPE_UNKNOWN) {
    return given;
  }
  static const HANDLE console = [] {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return static_cast<HANDLE>(nullptr);
    const HANDLE out = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    return out == INVALID_HANDLE_VALUE ? static_cast<HANDLE>(nullptr) : out;
  }();
  return console;
}

// Writes `text` with Windows line ends; false when it could not be written whole.
bool WriteAll(HANDLE handle, const std::string& text) {
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  DWORD written = 0;
  return ::WriteFile(handle, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) &&
         written == lines.size();
}

void Show(DWORD which, const std::string& text, UINT icon) {
  const HANDLE handle = StandardHandle(which);
  if (handle != nullptr && WriteAll(handle, text)) return;
  ::MessageBoxA(nullptr, text.c_str(), "Tabrivant Setup", MB_OK | icon);
}

}  // namespace

void ShowAnswer(const std::string& text) { Show(STD_OUTPUT_HANDLE, text, MB_ICONINFORMATION); }

void ShowUsageFault(const std::string& text) { Show(STD_ERROR_HANDLE, text, MB_ICONERROR); }

}  // namespace app
