// The one function every file-service backend defines (file_system_posix.cpp, later
// file_system_win32.cpp; CMake links exactly one). Private to platform/.
#pragma once

#include "platform/files/file_system.h"

namespace platform {

// The backend's single instance, made on first use.
FileSystem& BackendFileSystem();

}  // namespace platform
