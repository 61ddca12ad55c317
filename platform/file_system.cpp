#include "platform/file_system.h"

#include "platform/file_system_backend.h"

namespace platform {
namespace {

FileSystem* installed = nullptr;  // a test's service, or nullptr for the platform's own

}  // namespace

FileSystem& Files() { return installed != nullptr ? *installed : NativeFiles(); }

FileSystem* SetFiles(FileSystem* fs) {
  FileSystem* before = &Files();
  installed = fs;
  return before;
}

FileSystem& NativeFiles() { return BackendFileSystem(); }

}  // namespace platform
