#include <windows.h>

#include <string>
#include <vector>

#include "platform/files/host_names_win32.h"
#include "platform/files/host_path.h"

namespace platform {

std::string CommandLinePath(const std::string& name) {
  if (name.empty()) return "";
  const std::wstring host = win32::Names().HostPath(name);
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

std::vector<std::string> CommandLineArguments(int, char**) {
  return win32::ArgumentsOf(::GetCommandLineW());
}

}  // namespace platform
