// Win32 backend of the shell's "open" action (platform/launch/launch.h).
//
// Implemented: ShellExecuteExA with the verb "open", the working folder, the parameters (none
// when empty), no owner window and SW_SHOWNORMAL. The shell's own error boxes are suppressed
// (SEE_MASK_FLAG_NO_UI). The new process's handle is asked for only to be closed at once:
// nothing waits for the program or watches it.
//
// Returns true when the shell started the program (or handed the file to the program that
// opens it), false when it could not, without a word either way.
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include "platform/launch/launch.h"

namespace platform {

bool LaunchOpen(const LaunchRequest& request) {
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = nullptr;
  info.lpVerb = "open";
  info.lpFile = request.file.c_str();
  info.lpParameters = request.parameters.empty() ? nullptr : request.parameters.c_str();
  info.lpDirectory = request.working_dir.empty() ? nullptr : request.working_dir.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExA(&info)) return false;
  // A document opened by a program already running, or through DDE, comes without a process.
  if (info.hProcess != nullptr) ::CloseHandle(info.hProcess);
  return true;
}

}  // namespace platform
