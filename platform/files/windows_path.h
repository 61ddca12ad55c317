// Windows path texts taken apart and put together again, the same on every host.
//
// Used inside platform/ by the file-service backends and by the test doubles that wrap them;
// the rest of the program passes paths to Files() and never takes them apart itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A full path on one drive: its letter (upper case) and its names from the root down.
struct WindowsPath {
  char drive = 'C';
  std::vector<std::string> parts;   // empty for the drive's root
  bool trailing_separator = false;  // the text ended in "\" (names a folder, not a file)

  // "C:\" for the root, else "C:\TABRIVAN\INSTALL.EXE" (no trailing backslash).
  std::string Text() const;
};

// The current folder of a drive as a full path ("C:\WORK"), or "" when the drive does not
// exist or has no medium.
using DriveDirFn = std::function<std::string(char drive)>;

// Makes a full path of `path` as Windows does: "/" and "\" both separate; "C:X" and "X" are
// relative to the current folder of drive C: and of `current_drive`; "\X" is on the current
// drive; "." is dropped and ".." removes the name before it but never climbs above the root;
// a name that ends in a single dot loses it ("A." is "A"), and the last name loses every
// trailing dot and space unless the path ends in a separator. Returns nullopt for an empty
// text, a network path ("\\server"), a NUL byte, a control character or one of <>:"|?* in a
// name, and for a relative path on a drive whose current folder is unknown.
std::optional<WindowsPath> ParseWindowsPath(std::string_view path, char current_drive,
                                            const DriveDirFn& drive_dir);

// Splits a listing pattern into its folder text and its last name: "A:\SUB\*.*" gives
// "A:\SUB" and "*.*", "C:*.TXT" gives "C:" and "*.TXT", "*.*" gives "." and "*.*".
std::pair<std::string, std::string> SplitPattern(std::string_view pattern);

// The drive letter a path names ("c:\x" -> 'C'), or `current_drive` when it names none.
char DriveOf(std::string_view path, char current_drive);

// True when `name` matches the listing pattern without regard to ASCII case: "*" any run of
// characters, "?" any one character (or none at the end of the name), "*" and "*.*" every
// name, and a pattern ending in ".*" also matches names without a dot ("DISK" for "DISK.*").
bool MatchesPattern(std::string_view pattern, std::string_view name);

// The first 8.3 alias "BASE~N.EXT" for a host name (UTF-8) that `taken` does not refuse, N
// from 1 up: the name's ASCII letters (in upper case), digits and 8.3 marks, the base cut so that
// the whole stays within eight characters, or four hex digits of a hash of the name when nothing
// of the base is left ("5F3A~1"). The host backends hand these out for names the program's code
// page cannot spell and the volume gives no short name.
std::string ShortAlias(std::string_view host_name,
                       const std::function<bool(const std::string&)>& taken);

// ASCII letters in upper case, every other byte as it is.
std::string AsciiUpper(std::string_view text);
// True when the two texts differ at most in the case of ASCII letters.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Names are single-byte texts in DOS code page 437 inside the program and UTF-8 on the host.
// Bytes below 128 are the same in both.
std::string Cp437ToUtf8(std::string_view cp437);
// nullopt for text that is not valid UTF-8 or holds a character code page 437 lacks.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

}  // namespace platform
