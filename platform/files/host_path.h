// Host paths named on a program's command line, as the Windows paths the file services take.
#pragma once

#include <string>

namespace platform {

// The Windows path of a file or folder named on the command line; a relative name is taken
// from the process's current folder, and a trailing separator is dropped (a drive root keeps
// its own). POSIX: through the drive map, the drive whose root holds the path most
// specifically, else Z: plus the path ("/media/stick" -> "Z:\media\stick"). Windows: the full
// path ("..\KIT" -> "C:\KIT"). "" for an empty name or one that cannot be made absolute.
std::string CommandLinePath(const std::string& name);

}  // namespace platform
