// On Windows the host's folders are Windows paths already: a "mapping" is the folder's full
// path, and host texts need no translation.
#include <string>

#include "host_drives.h"
#include "platform/files/host_path.h"
#include "platform/files/paths.h"

namespace tool {

HostDrives::HostDrives() { ok_ = true; }

HostDrives::~HostDrives() = default;

std::string HostDrives::Map(char letter, const std::filesystem::path& host_dir) {
  const std::string folder = platform::CommandLinePath(host_dir.string());
  if (folder.empty()) return "";
  mappings_.push_back({letter, host_dir});
  return platform::AddBackslash(folder);
}

void HostDrives::Unmap(char letter) {
  std::erase_if(mappings_, [letter](const Mapping& m) { return m.letter == letter; });
}

std::string HostDrives::HostPathOf(const std::string& windows_path) const { return windows_path; }

std::string HostDrives::HostText(std::string text) const { return text; }

}  // namespace tool
