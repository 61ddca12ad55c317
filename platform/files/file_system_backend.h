// Private to the file services (platform/files/): what every backend defines.
// file_system_posix.cpp and file_system_win32.cpp each define it; CMake links exactly one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/file_system.h"

namespace platform {

// The backend's single instance, made on first use.
FileSystem& BackendFileSystem();

// A host file that the host itself puts in a drive as a floppy image, and what tells one such
// file from another: a different file, or the same file cut to another size, compares unequal.
struct HostDriveImage {
  std::string host_path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  bool operator==(const HostDriveImage&) const = default;
};

// The image file in `drive` (either case) as the host maps it, looked at anew on every call,
// or nullopt when the drive is a folder, is missing or holds no regular file. POSIX: a
// dosdevices entry ("a:") that is a regular file or a link to one. Windows: always nullopt.
std::optional<HostDriveImage> BackendDriveImage(char drive);

}  // namespace platform
