/*
 * Converts Windows path texts to and from parts so that every host handles them the same way.
 * ParseWindowsPath uses AppendNames to build a WindowsPath from a text, a current drive and a
 * per-drive current-folder lookup, and Text puts it back together. SplitPattern and MatchesPattern
 * (through MatchFrom) split and match DOS listing patterns. ShortAlias builds 8.3 names from
 * ShortNamePart, with HashedBase as a fallback base. Cp437ToUtf8 and Utf8ToCp437 map names between
 * code page 437 and UTF-8 through the kCp437High table; nothing in the file keeps state.
 */
#include "platform/files/windows_path.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {
namespace {

constexpr char kSeparator = '\\';

// Both slashes separate everywhere, but Text and the output of parsing use only kSeparator.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters Windows refuses in a file name; the wildcards are checked apart.
bool IsForbiddenInName(char c) {
  // Only bytes below 0x20 count as control characters, so code page 437 bytes from 0x80 up, such
  // as "\x8E", are allowed in names.
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
      return true;
    default:
      return false;
  }
}

// The wildcards are refused here because a parsed path must name one entry, while MatchesPattern
// receives them separately.
bool IsValidName(std::string_view name) {
  for (char c : name) {
    if (IsForbiddenInName(c) || c == '*' || c == '?') return false;
  }
  return true;
}

// Splits `text` at separators and applies ".", ".." and the single-dot rule to `parts`.
void AppendNames(std::string_view text, std::vector<std::string>& parts) {
  std::size_t start = 0;
  // The bound uses <= so the text after the last separator is also handled. Empty pieces from "\\"
  // or from a leading or trailing separator are skipped, so "\WORK\SUB" gives WORK and SUB.
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view name = text.substr(start, end - start);
    // ".." on an empty list does nothing, which keeps "C:\..\X" at "C:\X".
    if (name == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!name.empty() && name != ".") {
      // "NAME." is "NAME"; a run of dots ("...") is a name of its own.
      if (name.size() >= 2 && name.back() == '.' && name[name.size() - 2] != '.') {
        // "A." becomes "A", "A.." and "..." stay as they are, and "NAME. . ." becomes "NAME. . ",
        // which the last-name trim in ParseWindowsPath shortens further.
        name.remove_suffix(1);
      }
      parts.emplace_back(name);
    }
    // After the last piece end equals text.size(), so start moves past the size and the loop
    // stops.
    start = end + 1;
  }
}

// Code points of the bytes 128 to 255 of code page 437.
constexpr std::array<std::uint16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::uint32_t cp, std::string& out) {
  // Writes one, two or three UTF-8 bytes. For example 0xE9 gives 0xC0|(0xE9>>6)=0xC3, then
  // 0x80|(0xE9&0x3F)=0xA9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Matches with "?" taking one character, or none once the name is used up.
bool MatchFrom(std::string_view p, std::string_view n) {
  while (!p.empty()) {
    const char pc = p.front();
    if (pc == '*') {
      while (!p.empty() && p.front() == '*') p.remove_prefix(1);
      if (p.empty()) return true;
      // Tries every suffix of the name, the empty one included, so "*X*" finds the X in "ABXCD" at
      // any position.
      for (std::size_t i = 0; i <= n.size(); ++i) {
        if (MatchFrom(p, n.substr(i))) return true;
      }
      return false;
    }
    // Once the name is used up only '?' can still match, and it takes nothing, so "DISK?" matches
    // "DISK" but "DISK1X" fails the length check at the end.
    if (n.empty()) {
      if (pc != '?') return false;
      p.remove_prefix(1);
      continue;
    }
    if (pc != '?' && UpperAscii(pc) != UpperAscii(n.front())) return false;
    p.remove_prefix(1);
    n.remove_prefix(1);
  }
  return n.empty();
}

}  // namespace

std::string WindowsPath::Text() const {
  // A root path has no parts and gives "C:\". Otherwise the names follow with no trailing
  // backslash, whatever trailing_separator says.
  std::string text{drive, ':', kSeparator};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += kSeparator;
    text += parts[i];
  }
  return text;
}

std::optional<WindowsPath> ParseWindowsPath(std::string_view path, char current_drive,
                                            const DriveDirFn& drive_dir) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  // Two leading separators of either kind begin a network path, which is refused.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return std::nullopt;

  WindowsPath result;
  result.drive = UpperAscii(current_drive);
  std::string_view rest = path;
  // The drive prefix is taken only as letter plus colon. A colon anywhere else stays in a name and
  // fails IsValidName later.
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    result.drive = UpperAscii(path[0]);
    rest.remove_prefix(2);
  }
  // Checks current_drive as well, when no drive letter was given.
  if (!IsAsciiLetter(result.drive)) return std::nullopt;

  if (rest.empty() || !IsSeparator(rest.front())) {
    // Relative to the drive's current folder.
    const std::string base = drive_dir ? drive_dir(result.drive) : std::string();
    // The base must be a full path on the same drive. For example drive_dir('E') returning ""
    // rejects "E:DISK", and a base such as "D:X" is rejected too.
    if (base.size() < 3 || UpperAscii(base[0]) != result.drive || base[1] != ':') {
      return std::nullopt;
    }
    // Skipping the "C:" leaves "\WORK\SUB", whose empty first piece AppendNames drops. A root base
    // "D:\" adds no names.
    AppendNames(std::string_view(base).substr(2), result.parts);
  }
  AppendNames(rest, result.parts);
  result.trailing_separator = !rest.empty() && IsSeparator(rest.back());

  // Without a trailing separator the last name loses its trailing dots and spaces. A name
  // made only of them then vanishes, and the path names the folder above.
  if (!result.trailing_separator && !result.parts.empty() && !rest.empty() &&
      !IsSeparator(rest.back())) {
    std::string& tail = result.parts.back();
    const std::size_t keep = tail.find_last_not_of(". ");
    if (keep == std::string::npos) {
      result.parts.pop_back();
    } else {
      tail.resize(keep + 1);
    }
  }

  // Validation runs after "." and ".." are resolved, so a forbidden character in a name removed by
  // ".." still does not reject the path.
  for (const std::string& name : result.parts) {
    if (!IsValidName(name)) return std::nullopt;
  }
  return result;
}

std::pair<std::string, std::string> SplitPattern(std::string_view pattern) {
  std::size_t cut = pattern.find_last_of("\\/");
  // With no separator, a drive prefix splits after its colon: "C:*.TXT" gives "C:" and "*.TXT".
  if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  if (cut == std::string_view::npos) return {".", std::string(pattern)};
  // The folder keeps its separator: "A:\SUB\*.*" gives "A:\SUB\" and "*.*", and "C:\X\" gives an
  // empty name.
  return {std::string(pattern.substr(0, cut + 1)), std::string(pattern.substr(cut + 1))};
}

char DriveOf(std::string_view path, char current_drive) {
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) return UpperAscii(path[0]);
  return UpperAscii(current_drive);
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // These two patterns match every name directly, including "DISK" and ".", which have no dot to
  // match against.
  if (pattern == "*" || pattern == "*.*") return true;
  if (MatchFrom(pattern, name)) return true;
  // "DISK.*" also tries "DISK" against names without a dot, so "DISK" matches and "DISKS" does
  // not.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

namespace {

// The 8.3 name's characters besides letters and digits.
constexpr std::string_view kShortNameMarks = "$%'-_@~`!(){}^#&";

// The characters of `part` an 8.3 name keeps, ASCII letters in upper case, at most `limit`.
std::string ShortNamePart(std::string_view part, std::size_t limit) {
  std::string kept;
  for (char c : part) {
    // The limit is checked before each character, so dropped characters do not count. "Program
    // Files" with limit 6 gives "PROGRA".
    if (kept.size() == limit) break;
    if (c >= 'a' && c <= 'z') {
      kept += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kShortNameMarks.find(c) != std::string_view::npos) {
      kept += c;
    }
  }
  return kept;
}

// Stands in for a base name with nothing an 8.3 name can keep: four hex digits of the host
// name (FNV-1a), so that different names spread over different aliases.
std::string HashedBase(std::string_view host_name) {
  std::uint32_t hash = 2166136261u;
  // 32-bit FNV-1a over the raw bytes; folding the high half into the low one gives the 16 bits
  // that are printed.
  for (char c : host_name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char text[8];
  // A value of at most 0xFFFF always prints as exactly four digits, which fits in the 8-byte
  // buffer with its NUL.
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>((hash ^ (hash >> 16)) & 0xFFFF));
  return text;
}

}  // namespace

std::string ShortAlias(std::string_view host_name,
                       const std::function<bool(const std::string&)>& taken) {
  constexpr std::size_t kBaseLength = 8;
  constexpr std::size_t kExtensionLength = 3;
  const std::size_t dot = host_name.find_last_of('.');
  // A dot at position 0 starts no extension, so ".profile" is all base.
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string_view whole = host_name;
  // The base is cut to six characters up front, the room left beside the shortest tail "~1".
  std::string base = ShortNamePart(has_extension ? whole.substr(0, dot) : whole, kBaseLength - 2);
  if (base.empty()) base = HashedBase(host_name);
  const std::string extension =
      has_extension ? ShortNamePart(whole.substr(dot + 1), kExtensionLength) : "";
  for (unsigned n = 1;; ++n) {
    const std::string tail = "~" + std::to_string(n);
    // For a longer tail the base shrinks: "MYDOCU" gives "MYDOCU~1" for n=1 but "MYDOC~10" for
    // n=10, so the base part never passes eight characters.
    std::string alias = base.substr(0, kBaseLength - std::min(tail.size(), kBaseLength - 1));
    alias += tail;
    if (!extension.empty()) alias += "." + extension;
    // The loop returns only when taken refuses an alias; n keeps growing until then.
    if (!taken(alias)) return alias;
  }
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up index the table at b-0x80. A NUL byte passes through as NUL.
    AppendUtf8(b < 0x80 ? b : kCp437High[b - 0x80], out);
  }
  return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t cp = 0;
    // Lead 0xC3 takes the two-byte form with 0x03 as its first bits. After the continuation byte
    // 0xA9, cp=(0x03<<6)|0x29=0xE9.
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0F;
    } else {
      // Also reached for a stray continuation byte (0x80 to 0xBF) as a lead and for 0xF8 to 0xFF.
      return std::nullopt;  // four-byte forms lie outside the code page anyway
    }
    // Rejects a sequence cut short by the end of the text, such as a lone "\xC3".
    if (i + length > utf8.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto cont = static_cast<unsigned char>(utf8[i + k]);
      if ((cont & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cont & 0x3F);
    }
    // Overlong forms would give two spellings of one name.
    if ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800)) return std::nullopt;
    std::size_t index = 0;
    while (index < kCp437High.size() && kCp437High[index] != cp) ++index;
    // The scan is linear over 128 entries. A code point found at index i becomes byte 0x80+i, the
    // inverse of Cp437ToUtf8.
    if (index == kCp437High.size()) return std::nullopt;
    out += static_cast<char>(0x80 + index);
    i += length;
  }
  return out;
}

}  // namespace platform
