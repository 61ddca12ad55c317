#include <windows.h>

#include <string>

#include "platform/files/host_path.h"

namespace platform {

std::string CommandLinePath(const std::string& name) {
  if (name.empty()) return "";
  std::string full(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return "";
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the room asked for, the terminating zero included
  }
  // "C:\KIT\" -> "C:\KIT"; "C:\" stays a root.
  while (full.size() > 3 && (full.back() == '\\' || full.back() == '/')) full.pop_back();
  return full;
}

}  // namespace platform
