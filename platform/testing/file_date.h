// A file's date by path, for tests that check what a copy or an extraction left behind.
#pragma once

#include <string>

#include "platform/files/file_system.h"

namespace platform::testing {

// The last-write date of the file at `path` through the file service in use (Files()), or
// kNoDate when the file cannot be opened or its date cannot be read.
inline DosDateTime FileDateOf(const std::string& path) {
  FileSystem& fs = Files();
  const int handle = fs.OpenRead(path);
  if (handle < 0) return kNoDate;
  const DosDateTime date = fs.GetFileDate(handle);
  fs.Close(handle);
  return date;
}

}  // namespace platform::testing
