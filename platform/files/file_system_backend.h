// Private to the file services (platform/files/): the one function every backend defines.
// file_system_posix.cpp and file_system_win32.cpp each define it; CMake links exactly one.
#pragma once

#include "platform/files/file_system.h"

namespace platform {

// The backend's single instance, made on first use.
FileSystem& BackendFileSystem();

}  // namespace platform
