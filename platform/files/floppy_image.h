// A 3.5-inch HD diskette image (1.44 MB FAT12) as a file service, for floppy emulators,
// DOSBox and virtual machines.
//
//   platform::WriteBlankFloppyImage("/images/DISK1.IMG");
//   std::unique_ptr<platform::FileSystem> a = platform::OpenFloppyImage("/images/DISK1.IMG", 'A');
//   int handle = a->Create("A:\\INSTALL.EXE");   // an 8.3 name, stored in upper case
//
// Implemented: open/create/create-new/seek/read/write/close by handle, the size and bits of an
// open file, exists, delete, folders, the read-only, hidden, system and archive bits, DOS dates
// stored as FAT keeps them, listings by pattern and attribute mask (short names only, never the
// volume label; "." and ".." first in a subfolder),
// DiskSize (the data area: 2,847 clusters of 512 bytes), and the current folder of its own drive.
// Paths on other drives find nothing. ProgramPath is "" and GetFileIdentity keeps the default.
//
// The geometry is the standard one and no other: 512-byte sectors, 1 sector per cluster,
// 1 reserved sector, 2 FATs of 9 sectors, 224 root entries, 2,880 sectors, media byte F0,
// 18 sectors per track, 2 heads. Anything else, a file of another size, or a boot sector
// without the 55 AA signature is a diskette that cannot be read: every call fails and DiskSize
// is -1. A host file that cannot be opened for writing is a write-protected diskette: it reads,
// and every change fails.
//
// New names must fit 8.3 and use only characters DOS accepts; device names (CON, NUL, ...) are
// refused. Deleting a file or folder also removes the long-name entries before it, so that
// images written elsewhere can be cleared completely.
//
// Consistency: when a call that changes the image returns, the image is a clean FAT12 volume
// (both FAT copies equal, every size matching its cluster chain), and only the sectors the call
// changed were written. A write that does not fit fails whole, changing nothing. Open files cannot
// be deleted. Damaged images (cluster chains that loop or leave the volume, folders that contain
// their ancestors, sizes beyond their chains) give failed calls, never a hang or a write outside
// the image's 1,474,560 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/file_system.h"

namespace platform {

// Bytes in a 3.5-inch HD diskette image.
inline constexpr std::int64_t kFloppyImageBytes = 1'474'560;
// What DiskSize reports for a readable image: its data area.
inline constexpr std::int64_t kFloppyDataBytes = 1'457'664;

// Writes a blank, formatted 1.44 MB FAT12 image to the host file `host_path`, replacing a file
// there. Returns false when the file cannot be written.
bool WriteBlankFloppyImage(const std::string& host_path);

// A file service over the FAT12 image in the host file `host_path`, answering for paths on
// drive `drive` ("A:\DISK1", "A:DISK1", "A:\SUB\*.*"). Always returns a service: a missing
// file, or one that is not a 1.44 MB FAT12 volume, is a diskette that cannot be read (every
// call fails, DiskSize gives -1); a read-only file is a write-protected diskette.
std::unique_ptr<FileSystem> OpenFloppyImage(const std::string& host_path, char drive);

// Where an image service keeps its bytes: a host file, or for tests and fuzz targets bytes of
// the caller's own. Offsets and counts given to it always lie within kFloppyImageBytes.
class FloppyImageStore {
 public:
  virtual ~FloppyImageStore() = default;
  // The store's size in bytes, or -1 when there is nothing to read.
  virtual std::int64_t Size() = 0;
  // False when the bytes cannot be written (a write-protected diskette).
  virtual bool Writable() = 0;
  // Each reports whether all `count` bytes were read or written.
  virtual bool Read(std::int64_t offset, void* buffer, int count) = 0;
  virtual bool Write(std::int64_t offset, const void* buffer, int count) = 0;
};

// The bytes of a blank, formatted image, as WriteBlankFloppyImage writes them.
std::string BlankFloppyImage();

// The same service over `store`.
std::unique_ptr<FileSystem> OpenFloppyImage(std::unique_ptr<FloppyImageStore> store, char drive);

}  // namespace platform
