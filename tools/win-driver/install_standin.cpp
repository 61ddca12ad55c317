// INSTALL.EXE for the end-to-end walks: a stand-in for the DOS installer that the setup starts
// after installing. It only records how it was started, so that the launch can be checked:
// the record file (named by the variable TABRIVANT_LAUNCH_RECORD, else C:\INSTALL.REC) gets
//
//   module=<its own full path>
//   cwd=<its working folder>
//   show=<the show command it was given (1: a normal window)>, or "show=none"
//   command=<its command line>
//
// one line each, "\r\n"-terminated. The file appears complete or not at all (written under
// another name first). Kept free of the C++ library so that it stays small: it is the head
// entry of DISK1.EXE.
#include <windows.h>

namespace {

constexpr char kDefaultRecord[] = "C:\\INSTALL.REC";

void Append(char* out, DWORD& used, DWORD capacity, const char* text) {
  while (*text != '\0' && used + 1 < capacity) out[used++] = *text++;
  out[used] = '\0';
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char record[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TABRIVANT_LAUNCH_RECORD", record, sizeof(record));
  if (n == 0 || n >= sizeof(record)) lstrcpyA(record, kDefaultRecord);

  char module[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module, sizeof(module));
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof(cwd), cwd);

  static char text[4 * MAX_PATH + 4096];
  DWORD used = 0;
  Append(text, used, sizeof(text), "module=");
  Append(text, used, sizeof(text), module);
  Append(text, used, sizeof(text), "\r\ncwd=");
  Append(text, used, sizeof(text), cwd);
  Append(text, used, sizeof(text), "\r\nshow=");
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  GetStartupInfoA(&startup);
  char show[16] = "none";
  if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0) wsprintfA(show, "%u", startup.wShowWindow);
  Append(text, used, sizeof(text), show);
  Append(text, used, sizeof(text), "\r\ncommand=");
  Append(text, used, sizeof(text), GetCommandLineA());
  Append(text, used, sizeof(text), "\r\n");

  char partial[MAX_PATH + 8];
  lstrcpynA(partial, record, MAX_PATH);
  lstrcatA(partial, ".tmp");
  HANDLE file = CreateFileA(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text, used, &written, nullptr) && written == used;
  CloseHandle(file);
  if (!ok || !MoveFileExA(partial, record, MOVEFILE_REPLACE_EXISTING)) return 1;
  return 0;
}
