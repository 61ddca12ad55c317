/*
 * Makes a uniquely named folder in the temporary folder and names it in TABRIVANT_DOSDEVICES for
 * the file services. Map puts a directory link there, named by the lower-case letter and a colon,
 * that leads to the absolute host folder; Unmap removes it. The POSIX file services are reset
 * after each change. HostPathOf and HostText turn Windows paths on those drives back into host
 * paths.
 */
#include <cstdlib>
#include <random>
#include <system_error>

#include "host_drives.h"
#include "platform/files/file_system_posix.h"

namespace tool {

namespace fs = std::filesystem;

HostDrives::HostDrives() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return;
  std::random_device random;
  // Up to 16 random names are tried; create_directory returns false for a name that exists, so a
  // clash moves on to the next name.
  for (int attempt = 0; attempt < 16 && !ok_; ++attempt) {
    folder_ = temp / ("tabrivant-diskset-" + std::to_string(random()));
    ok_ = fs::create_directory(folder_, ec) && !ec;
  }
  if (!ok_) return;
  // The tool runs on POSIX hosts, where the file services take their drives from here.
  ok_ = ::setenv("TABRIVANT_DOSDEVICES", folder_.c_str(), 1) == 0;
}

HostDrives::~HostDrives() {
  // folder_ is empty only when no temporary folder was found.
  if (folder_.empty()) return;
  while (!mappings_.empty()) Unmap(mappings_.back().letter);
  std::error_code ec;
  fs::remove(folder_, ec);
}

std::string HostDrives::Map(char letter, const fs::path& host_dir) {
  if (!ok_) return "";
  std::error_code ec;
  const fs::path target = fs::absolute(host_dir, ec).lexically_normal();
  if (ec) return "";
  // An upper-case letter is expected: 'S' gives the link "s:".
  const fs::path link = folder_ / (std::string(1, static_cast<char>(letter - 'A' + 'a')) + ":");
  fs::create_directory_symlink(target, link, ec);
  if (ec) return "";
  mappings_.push_back({letter, target});
  platform::ResetPosixFileSystem();
  return std::string(1, letter) + ":\\";
}

void HostDrives::Unmap(char letter) {
  std::error_code ec;
  fs::remove(folder_ / (std::string(1, static_cast<char>(letter - 'A' + 'a')) + ":"), ec);
  std::erase_if(mappings_, [letter](const Mapping& m) { return m.letter == letter; });
  platform::ResetPosixFileSystem();
}

std::string HostDrives::HostPathOf(const std::string& windows_path) const {
  for (const Mapping& m : mappings_) {
    // Only a path that starts with the mapped letter, in the same case, followed by ":\" matches.
    if (windows_path.size() >= 3 && windows_path[0] == m.letter && windows_path[1] == ':' &&
        windows_path[2] == '\\') {
      std::string rest = windows_path.substr(3);
      for (char& c : rest) {
        if (c == '\\') c = '/';
      }
      // With "S:\SUB\A.BIN", rest becomes "SUB/A.BIN", which is appended to the host folder.
      return (m.host / rest).string();
    }
  }
  return windows_path;
}

std::string HostDrives::HostText(std::string text) const {
  for (const Mapping& m : mappings_) {
    const std::string root = std::string(1, m.letter) + ":\\";
    for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
      std::size_t end = at + root.size();
      while (end < text.size() && text[end] != ' ' && text[end] != '"') ++end;
      const std::string host = HostPathOf(text.substr(at, end - at));
      text.replace(at, end - at, host);
      // The search resumes after the inserted host text, so that text is never scanned again.
      at += host.size();
    }
  }
  return text;
}

}  // namespace tool
