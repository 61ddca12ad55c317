// Host paths named on a program's command line, as the Windows paths the file services take.
#pragma once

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

}  // namespace platform
