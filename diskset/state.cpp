/*
 * Names the disk-set files by number, and puts the shared reading, cancel and copy-failure state
 * back to its start values.
 */
#include "diskset/state.h"

#include "diskset/copy.h"

namespace diskset {

std::string DiskSetFileName(int n) {
  if (n < 1 || n > kDiskSetFileCount) return std::string();
  return kDiskSetFiles[n - 1];
}

void ResetState() {
  SourceDir.clear();
  SetVersion.clear();
  CancelRequested = false;
  ArchivePath.clear();
  ArchivePos = 0;
  EntryHeader = ArchiveHeader();
  ReadCount = 0;
  ClearLastCopyFailure();
}

}  // namespace diskset
