// A program for the launch tests of the Windows build (launch_win32_test.cpp): started, it
// writes LAUNCHED.TXT into its working folder at once, holding that folder and its command
// line, one a line, in UTF-8 (as Windows gives them in UTF-16, names outside the code page
// included); then it waits until a file RELEASE appears there (or about half a minute)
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

std::string Utf8Of(const wchar_t* wide) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return "";
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.pop_back();  // the terminating zero
  return text;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t cwd[MAX_PATH + 1] = {};
  ::GetCurrentDirectoryW(MAX_PATH + 1, cwd);
  if (!Append("LAUNCHED.TXT", Utf8Of(cwd) + "\n" + Utf8Of(::GetCommandLineW()) + "\n")) return 1;
  for (int waited = 0; waited < 600; ++waited) {
    if (::GetFileAttributesA("RELEASE") != INVALID_FILE_ATTRIBUTES) break;
    ::Sleep(50);
  }
  return Append("LAUNCHED.TXT", "finished\n") ? 0 : 1;
}
