// Writing, reading and listing through a file service, for the services' own suites, and a
// GoogleTest fixture over the native file services on temporary drives (C:, D: and A:, see
// temp_drives.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/testing/temp_drives.h"

namespace platform::testing {

// Helpers over the service `files_`, each made of the service's own calls.
class FileServiceHelpers {
 protected:
  explicit FileServiceHelpers(FileSystem& files) : files_(files) {}

  FileSystem& files_;

  // Writes `bytes` through the file service; true when every step succeeded.
  bool WriteThrough(const std::string& path, const std::string& bytes) {
    const int handle = files_.Create(path);
    if (handle < 0) return false;
    const bool written = files_.Write(handle, bytes.data(), static_cast<int>(bytes.size())) ==
                         static_cast<int>(bytes.size());
    return files_.Close(handle) && written;
  }

  // The whole file read through the file service, or "<none>" when it cannot be opened.
  std::string ReadThrough(const std::string& path) {
    const int handle = files_.OpenRead(path);
    if (handle < 0) return "<none>";
    std::string bytes;
    char buffer[256];
    int got;
    while ((got = files_.Read(handle, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    files_.Close(handle);
    return bytes;
  }

  // Names of a listing, in its order.
  std::vector<std::string> Listing(const std::string& pattern, int mask = kAttrAnyFile) {
    std::vector<std::string> names;
    SearchRec rec;
    for (int code = files_.FindFirst(pattern, mask, rec); code == 0; code = files_.FindNext(rec)) {
      names.push_back(rec.name);
    }
    files_.FindClose(rec);
    return names;
  }
};

class NativeFilesTest : public ::testing::Test, protected FileServiceHelpers {
 protected:
  NativeFilesTest() : FileServiceHelpers(NativeFiles()) {}

  TempDrives drives_;
};

}  // namespace platform::testing
