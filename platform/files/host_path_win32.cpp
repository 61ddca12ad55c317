#include <windows.h>

#include <string>
#include <vector>

#include "platform/files/host_names_win32.h"
#include "platform/files/host_path.h"

namespace platform {

namespace {

// The program's spelling of the full path of the host path `host`, without a trailing
// separator (a drive root keeps its own).
std::string ProgramFullPath(const std::wstring& host) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(host.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return "";
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the room asked for, the terminating zero included
  }
  // "C:\KIT\" -> "C:\KIT"; "C:\" stays a root.
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return win32::Names().ProgramPathOf(full);
}

}  // namespace

std::string CommandLinePath(const std::string& name) {
  if (name.empty()) return "";
  return ProgramFullPath(win32::Names().HostPath(name));
}

std::string ChosenPath(const std::string& utf8_path) {
  if (utf8_path.empty()) return "";
  return ProgramFullPath(win32::WideOfUtf8(utf8_path));
}

std::vector<std::string> CommandLineArguments(int, char**) {
  return win32::ArgumentsOf(::GetCommandLineW());
}

}  // namespace platform
