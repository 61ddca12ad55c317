/*
 * Maps drive letters to host paths through a dosdevices folder, and maps host paths back to
 * Windows paths. The constructor builds each letter's entry path once. RootOf checks on every call
 * whether that entry exists, and HasMedium follows it to a folder. WindowsPathOf makes the host
 * path canonical and picks the drive root that holds it most specifically. It then spells each
 * name below that root through SpelledName, the HostNames aliases, or code page 437.
 * DosDevicesFromEnvironment picks the folder, creating a per-user default with c: and z: links
 * when none is named.
 */
#include "platform/files/drive_map_posix.h"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/files/windows_path.h"

namespace platform::posix {
namespace {

std::string CurrentHostDir() {
  std::vector<char> buffer(PATH_MAX);
  // When getcwd fails, the fallback "/" still lets Absolute return an absolute path.
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  return buffer.data();
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return CurrentHostDir() + "/" + path;
}

std::string RealPath(const std::string& path) {
  // With nullptr, realpath allocates the result with malloc, so it is freed after copying. Any
  // failure, such as a missing target, gives "".
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string result(resolved);
  ::free(resolved);
  return result;
}

// Creates `path` and the folders above it. True when it exists as a folder afterwards.
bool MakeFolders(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = path.find_last_of('/');
  // Parents are created first by recursion. The check slash > 0 stops at a top-level name like
  // "/foo", so "" is never passed on.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) {
    return false;
  }
  // EEXIST counts as success, so a folder made by another process between the stat and the mkdir
  // does not fail the call.
  return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string UserDataHome() {
  const char* xdg = ::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;  // relative values are to be ignored
  const char* home = ::getenv("HOME");
  std::string home_dir = home != nullptr ? home : "";
  if (home_dir.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      home_dir = pw->pw_dir;
    }
  }
  if (home_dir.empty()) return "";
  return home_dir + "/.local/share";
}

std::string DefaultDosDevices() {
  const std::string data = UserDataHome();
  if (data.empty()) return "";
  const std::string base = data + "/tabrivant";
  const std::string dosdevices = base + "/dosdevices";
  struct stat st;
  // An existing entry at that path that is not a folder gives "" rather than being replaced.
  if (::stat(dosdevices.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? dosdevices : "";
  if (!MakeFolders(base + "/drive_c") || !MakeFolders(dosdevices)) return "";
  // Links that already exist (another process made them first) are fine.
  (void)::symlink("../drive_c", (dosdevices + "/c:").c_str());
  (void)::symlink("/", (dosdevices + "/z:").c_str());
  return dosdevices;
}

char LowerLetter(char drive) {
  if (drive >= 'A' && drive <= 'Z') return static_cast<char>(drive - 'A' + 'a');
  if (drive >= 'a' && drive <= 'z') return drive;
  return '\0';
}

// True when `path` lies in or at `root` (both canonical host paths).
bool IsUnder(std::string_view path, std::string_view root) {
  // Root "/" holds every path. For other roots the boundary check keeps "/data2" from counting as
  // under "/data".
  if (root == "/") return true;
  return path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

std::string DosDevicesFromEnvironment() {
  const char* value = ::getenv(kDosDevicesVariable);
  if (value != nullptr && value[0] != '\0') return Absolute(value);
  return DefaultDosDevices();
}

DriveMap::DriveMap(std::string dosdevices) : dosdevices_(std::move(dosdevices)) {
  if (dosdevices_.empty()) return;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    entries_[static_cast<std::size_t>(letter - 'a')] = dosdevices_ + "/" + letter + ":";
  }
}

std::string DriveMap::RootOf(char drive) const {
  const char letter = LowerLetter(drive);
  if (letter == '\0') return "";
  if (const std::string& entry = EntryOf(letter); !entry.empty()) {
    struct stat st;
    // lstat, not stat, is used so that a dangling link still counts as an existing drive, one that
    // HasMedium then reports as having no medium.
    if (::lstat(entry.c_str(), &st) == 0) return entry;
  }
  return letter == 'z' ? "/" : "";
}

const std::string& DriveMap::EntryOf(char drive) const {
  static const std::string kNone;
  const char letter = LowerLetter(drive);
  if (letter == '\0') return kNone;
  return entries_[static_cast<std::size_t>(letter - 'a')];  // "" without a dosdevices folder
}

bool DriveMap::HasMedium(char drive) const {
  const std::string root = RootOf(drive);
  struct stat st;
  return !root.empty() && ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DriveMap::WindowsPathOf(const std::string& host_path, HostNames& names) const {
  if (host_path.empty()) return "";
  std::string path = RealPath(host_path);
  if (path.empty()) path = Absolute(host_path);

  // The most specific root wins; between equal roots the earlier letter. A path under no
  // root is reached as Z: + the path.
  char best_drive = 'Z';
  std::string best_root = "/";
  std::size_t best_length = 0;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string entry = RootOf(letter);
    if (entry.empty()) continue;
    const std::string root = RealPath(entry);
    // Both sides are canonical, so they compare as plain strings. The strict <= keeps the earlier
    // letter when two roots have the same length.
    if (root.empty() || !IsUnder(path, root) || root.size() <= best_length) continue;
    best_drive = static_cast<char>(letter - 'a' + 'A');
    best_root = root;
    best_length = root.size();
  }

  std::string result{best_drive, ':', '\\'};
  std::string_view rest(path);
  // For example, "/data/x" under D: with root "/data" leaves "/x", whose empty first name is
  // skipped. Under root "/", "/home/x" loses only its slash and becomes "home/x".
  rest.remove_prefix(best_root == "/" ? 1 : best_root.size());
  bool first = true;
  // The host folder that holds the next name.
  std::string dir = path.substr(0, path.size() - rest.size());
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    if (!name.empty()) {
      if (!first) result += '\\';
      first = false;
      struct stat dir_st;
      if (std::optional<std::string> spelled = SpelledName(name)) {
        result += *spelled;
      } else if (::stat(dir.c_str(), &dir_st) == 0 && S_ISDIR(dir_st.st_mode)) {
        result += names.WindowsName(dir, dir_st, name);
      } else {
        result += Utf8ToCp437(name).value_or(std::string(name.size(), '?'));
      }
      // A slash is added only when dir lacks one, so root "/" does not produce "//home".
      if (dir.back() != '/') dir += '/';
      dir += name;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return result;
}

}  // namespace platform::posix
