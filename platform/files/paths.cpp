#include "platform/files/paths.h"

#include "platform/files/file_system.h"

namespace platform {
namespace {

constexpr char kBackslash = '\\';

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// "C:\" and the current drive's root "\".
bool IsDriveRoot(std::string_view path) {
  return path == "\\" || (path.size() == 3 && HasDrive(path) && path[2] == kBackslash);
}

}  // namespace

std::string AddBackslash(std::string_view path) {
  std::string result(path);
  if (result.empty()) return result;
  if (result.size() == 2 && result[1] == ':') return result + kBackslash;
  if (result.size() < 3) return result;
  if (result.back() != kBackslash) result += kBackslash;
  return result;
}

std::string NormalizeDir(std::string_view path) {
  std::string result(path);
  if (result.size() == 1 && result[0] != kBackslash) result += ':';
  if (result == "A:" || result == "B:") result += kBackslash;
  return AddBackslash(result);
}

std::string JustPathname(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:");
  if (cut == std::string_view::npos) return "";
  if (path[cut] == ':') return std::string(path.substr(0, cut + 1));
  const bool keep_backslash = cut == 0 || path[cut - 1] == ':';
  return std::string(path.substr(0, keep_backslash ? cut + 1 : cut));
}

bool IsDirectory(std::string_view path) {
  if (path.empty()) return false;
  if (path.back() == kBackslash && !IsDriveRoot(path)) return false;

  FileSystem& fs = Files();
  const std::string saved_current = fs.GetCurrentDir();
  if (saved_current.empty()) return false;
  const char drive = HasDrive(path) ? UpperAscii(path[0]) : UpperAscii(saved_current[0]);
  // The looked-at drive must be able to become current (a drive without a medium cannot),
  // and its own current folder is put back afterwards like the current one.
  const std::string saved_drive_dir = fs.GetDriveDir(drive);
  if (saved_drive_dir.empty()) return false;

  const bool entered = fs.SetCurrentDir(std::string(path));
  if (entered) {
    fs.SetCurrentDir(saved_drive_dir);
    fs.SetCurrentDir(saved_current);
  }
  return entered;
}

bool SameFile(std::string_view a, std::string_view b) {
  FileSystem& fs = Files();
  FileIdentity first;
  FileIdentity second;
  // The second path is looked at first: it is where a copy goes, most often still free, and
  // then the first one need not be looked at. The answer does not depend on the order.
  return fs.GetFileIdentity(std::string(b), second) && fs.GetFileIdentity(std::string(a), first) &&
         first == second;
}

std::optional<std::size_t> SearchBytes(std::string_view buffer, std::string_view pattern) {
  if (buffer.size() < pattern.size()) return std::nullopt;
  const std::size_t at = buffer.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::string DecimalText(std::int64_t value) { return std::to_string(value); }

}  // namespace platform
