// Running a DOS program through DOSBox, the part every launch backend shares: telling a DOS
// program from a Windows one, the DOSBox command line that runs it, the quoting of that command
// line for CreateProcess, and the order of several installed DOSBox versions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/launch/launch.h"

namespace platform {

// Reads up to `size` bytes of a file at `offset`; fewer (or none) where the file ends, nullopt
// on a read error.
using ReadAt = std::function<std::optional<std::string>(std::uint32_t offset, std::size_t size)>;

// MZ header: the signature at 0, the offset of the new-format header (e_lfanew) at 0x3C.
inline constexpr std::size_t kMzHeaderSize = 0x40;
inline constexpr std::size_t kNewHeaderOffsetAt = 0x3C;
inline constexpr std::size_t kPeSignatureSize = 4;  // "PE\0\0"

// Whether the file is a DOS program: it begins with "MZ" and carries no PE header (e_lfanew
// missing, or pointing where the file holds no "PE\0\0"). nullopt when a read fails.
std::optional<bool> IsDosProgram(const ReadAt& read_at);

// The host folder mounted for a drive letter ("/srv/dos/c" on Linux, "C:\" on Windows), or ""
// when the drive has none.
using MountRoot = std::function<std::string(char letter)>;

// The DOSBox arguments that mount the working folder's drive (and the file's drive when it
// differs) under the same letters, make the working folder current and run the file there,
// by its name when it lies in that folder, else by its full path, followed by the parameters:
//   -noautoexec -c "mount c "ROOT"" -c "c:" -c "cd \TABRIVAN" -c "INSTALL.EXE"
// -noautoexec comes first: without it the [autoexec] section of the user's own DOSBox
// configuration runs before these commands and may mount another folder under the same letter.
// nullopt when either path lacks a drive letter or a drive has no mount root.
std::optional<std::vector<std::string>> DosBoxArguments(const LaunchRequest& request,
                                                        const MountRoot& mount_root);

// One argument quoted for a Windows command line, so that the C runtime's parser (and
// CommandLineToArgvW) gives it back unchanged: left bare when it has no space, tab or quote
// and is not empty; else in quotes, with each quote escaped by a backslash and the
// backslashes before a quote, or before the closing quote, doubled.
std::string QuoteWindowsArgument(std::string_view arg);

// `program` and `args`, each quoted, joined by spaces.
std::string WindowsCommandLine(std::string_view program, const std::vector<std::string>& args);

// Orders folders such as "C:\Program Files\DOSBox-0.74-3" newest first, by their last name:
// by the numbers in that name after its "DOSBox" prefix, compared as numbers from the left
// (0.74-10 before 0.74-3, 0.74-3 before 0.74), names without numbers last; folders that tie
// keep their order.
void SortNewestFirst(std::vector<std::string>& folders);

}  // namespace platform
