// Host paths named on a program's command line, as the Windows paths the file services take.
#pragma once

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The Windows path of a file or folder named on the command line; a relative name is taken
// from the process's current folder, and a trailing separator is dropped (a drive root keeps
// its own). POSIX: through the drive map, the drive whose root holds the path most
// specifically, else Z: plus the path ("/media/stick" -> "Z:\media\stick"). Windows: the full
// path ("..\KIT" -> "C:\KIT"). "" for an empty name or one that cannot be made absolute.
std::string CommandLinePath(const std::string& name);

// The Windows path of `utf8_path`, a full host path in UTF-8 as a host's folder chooser gives
// it, in the file services' spelling: POSIX as CommandLinePath; Windows with short names or
// aliases for the names the ANSI code page cannot spell. "" when it cannot be named.
std::string ChosenPath(const std::string& utf8_path);

// The program's arguments after its name, in the single-byte texts the program speaks. POSIX:
// `argv` as given. Windows: read in UTF-16 (GetCommandLineW, `argv` unused, as the C runtime's
// `argv` has a look-alike letter for each one the ANSI code page lacks): an argument the code
// page spells as it is; one that names an existing file or folder ("--x=PATH" included) as its
// full path in the file services' spelling (short names, aliases); any other with "?" for each
// character the code page lacks.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// What CommandLineFolder does when nothing of the name is there.
enum class MissingFolder { kRefuse, kMake };

// The host folder named `name` on the command line (an argument CommandLineArguments gave, or
// its "--x=" value), as the floppy image calls (floppy_image.h) and HostFileIn take it: a
// relative name is taken from the process's current folder, a trailing separator is dropped (a
// drive root keeps its own). With kMake a missing folder is made, with its parents. POSIX: the
// absolute path. Windows: the full path in the file services' spelling (short names, aliases);
// a folder to be made whose name the ANSI code page cannot spell is made with its real name,
// from the UTF-16 command line. "" with `why` set when it cannot be used: "no such folder X"
// (kRefuse), "X is not a folder" (a file holds the name), "cannot make the folder X: CAUSE",
// "cannot name the folder X"; X is `name` as given.
std::string CommandLineFolder(const std::string& name, MissingFolder missing, std::string& why);

// Opens the host file named `name` on the command line (an argument CommandLineArguments gave,
// or its "--x=" value; a relative name from the process's current folder) for appending, made
// when missing, as std::fopen(name, "a") opens it. POSIX: `name` as it is. Windows: by its host
// path, so that a new file whose name the ANSI code page cannot spell gets its real name, from
// the UTF-16 command line. nullptr, with errno set, when it cannot be opened.
std::FILE* AppendToCommandLineFile(const std::string& name);

// A host file named on the command line, read whole.
struct CommandLineFile {
  std::string bytes;
  std::time_t written = -1;  // its last write time; -1 when the host gave none
};

// Reads the host file named `name` on the command line (as for AppendToCommandLineFile). POSIX:
// `name` as it is. Windows: by its host path, so that a file the command line spelled by the
// program's alias is found. nullopt, with the host's words in `why` ("it is a folder" for a
// folder), when it cannot be read.
std::optional<CommandLineFile> ReadCommandLineFile(const std::string& name, std::string& why);

// The host path of the file `file_name` in the host folder `folder` (as CommandLineFolder
// gives it).
std::string HostFileIn(const std::string& folder, const std::string& file_name);

}  // namespace platform
