// Folder and text helpers over the file services, the same on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Appends a backslash by the append-backslash rule: "" stays "", a bare drive "C:" becomes
// "C:\", any other text shorter than 3 characters stays as it is, and a longer text gets a
// backslash unless it already ends in one.
std::string AddBackslash(std::string_view path);

// Turns a drive letter or path into a folder text ending in a backslash: one character other
// than a backslash gets ":" appended, "A:" and "B:" get a backslash, then AddBackslash.
std::string NormalizeDir(std::string_view path);

// The folder part of a path: the text up to its last backslash or colon. A colon stays; the
// backslash stays when a colon stands right before it or when it is the first character.
// "C:\TABRIVAN\" -> "C:\TABRIVAN", "A:\SUB" -> "A:\", "C:SETUP.EXE" -> "C:", "X" -> "".
std::string JustPathname(std::string_view path);

// True when `path` names an existing folder that can be made the current folder. False for
// "", for a path ending in a backslash unless it is a drive root ("C:\"), for a file and for
// a drive that does not exist or has no medium. The current drive, the current folder and
// the looked-at drive's current folder are left as they were.
bool IsDirectory(std::string_view path);

// True only when both paths name one existing file.
bool SameFile(std::string_view a, std::string_view b);

// Position of the first occurrence of `pattern` in `buffer`, or nullopt. A buffer shorter
// than the pattern holds none; an empty pattern is found at 0.
std::optional<std::size_t> SearchBytes(std::string_view buffer, std::string_view pattern);

// The decimal text of a number: 3 -> "3", -12 -> "-12".
std::string DecimalText(std::int64_t value);

}  // namespace platform
