/*
 * Writes the floppies of a disk set: WriteDiskMarker makes the local marker file, and WriteFloppy
 * copies it to each full disk before extracting, or copies an update disk's one file.
 */
#include "diskset/floppy_layout.h"

#include <array>

#include "diskset/copy.h"
#include "diskset/extract.h"
#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"

namespace diskset {

void WriteDiskMarker(const std::string& path) {
  platform::FileSystem& fs = platform::Files();
  if (fs.FileExists(path)) fs.DeleteFile(path);
  const int handle = fs.Create(path);
  std::array<char, kDiskMarkerLength> bytes{};
  // Copies at most four characters into zeroed bytes, so version "1.0" gives '1', '.', '0' and a
  // zero byte.
  for (std::size_t i = 0; i < bytes.size() && i < SetVersion.size(); ++i) bytes[i] = SetVersion[i];
  fs.Write(handle, bytes.data(), kDiskMarkerLength);
  fs.Close(handle);
}

std::string UpdateFloppyName(int n) {
  return n == 1 ? std::string("INSTALL.EXE") : DiskSetFileName(n);
}

void WriteFloppy(int n, FloppyKind kind, const std::string& marker_path, const std::string& root) {
  if (kind == FloppyKind::kFull) {
    CopyFilePart(marker_path, root + "DISK" + platform::DecimalText(n), 0, 0, 0);
    ExtractArchive(n, root);
    return;
  }
  const std::string name = UpdateFloppyName(n);
  ShowCopying(name);
  // Only the floppy's name differs from the source's: disk 1's DISK1.EXE lands as INSTALL.EXE.
  CopyFilePart(SourceDir + DiskSetFileName(n), root + name, 0, 0, 0);
  ShowCopying("");
}

}  // namespace diskset
