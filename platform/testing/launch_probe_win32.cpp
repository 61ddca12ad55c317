// A program for the launch tests of the Windows build (launch_win32_test.cpp): started, it
// writes LAUNCHED.TXT into its working folder at once, holding that folder and its command
// line, one a line; then it waits until a file RELEASE appears there (or about half a minute)
// and appends "finished". So a launch that waited for the program would return only after
// "finished" is in the record. A GUI program without a window: nothing to see or close.
#include <windows.h>

#include <string>

namespace {

bool Append(const char* path, const std::string& text) {
  HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
  ::CloseHandle(file);
  return ok && put == text.size();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char cwd[MAX_PATH + 1] = {};
  ::GetCurrentDirectoryA(sizeof cwd, cwd);
  if (!Append("LAUNCHED.TXT", std::string(cwd) + "\n" + ::GetCommandLineA() + "\n")) return 1;
  for (int waited = 0; waited < 600; ++waited) {
    if (::GetFileAttributesA("RELEASE") != INVALID_FILE_ATTRIBUTES) break;
    ::Sleep(50);
  }
  return Append("LAUNCHED.TXT", "finished\n") ? 0 : 1;
}
