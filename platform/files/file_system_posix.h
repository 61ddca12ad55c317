// What the POSIX file backend offers beyond the FileSystem interface: for the platform's
// other POSIX backends (the process launch needs host paths), for command-line tools that
// take host folders, and for tests that change the drive mapping. The wizard's code never
// includes this.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Makes the backend start over at its next call: it reads TABRIVANT_DOSDEVICES again and
// forgets the drive table, the current drive (then taken from the host's current folder),
// every drive's current folder and the kept folder listings. Open files and listings stay
// valid. The backend also starts over by itself when it sees that the variable has changed.
void ResetPosixFileSystem();

// The dosdevices folder in use (see platform/drive_map_posix.h), or "" when there is none.
std::string DosDevicesDir();

// The host path of a Windows path: existing names as the host spells them (found without
// regard to case), a missing last name as given. "" when the path is invalid, its drive does
// not exist or has no medium, or a folder on the way is missing.
std::string HostPathOf(const std::string& windows_path);

// The Windows path of a host path: through the drive whose root holds it most specifically,
// else Z: + the path.
std::string WindowsPathOf(const std::string& host_path);

// How many host folders the backend has listed to find a name without regard to case, since
// the program started. Tests use it to check that the lookup stays cheap.
std::uint64_t HostFolderListings();

}  // namespace platform
