// FAT12 diskette images as file services, for floppy emulators, DOSBox and virtual machines.
//
//   platform::WriteBlankFloppyImage("/images/DISK1.IMG");
//   std::unique_ptr<platform::FileSystem> a = platform::OpenFloppyImage("/images/DISK1.IMG", 'A');
//   int handle = a->Create("A:\\INSTALL.EXE");   // an 8.3 name, stored in upper case
//
// Implemented: open/create/create-new/seek/read/write/close by handle, the size and bits of an
// open file, exists, delete, folders, the read-only, hidden, system and archive bits, DOS dates
// stored as FAT keeps them, listings by pattern and attribute mask (short names only, never the
// volume label; "." and ".." first in a subfolder),
// DiskSize (the data area: 1,457,664 bytes on a 1.44 MB image), and the current folder of its
// own drive. Paths on other drives find nothing. ProgramPath is "" and GetFileIdentity keeps the
// default.
//
// The geometry is read from the boot sector and must be one of the standard diskette formats:
// 360 KB, 720 KB, 1.2 MB, 1.44 MB or 2.88 MB (512-byte sectors, 1 reserved sector, 2 FATs, the
// clusters, FAT and root sizes and the media byte FORMAT gives each, or mkfs.fat's 224 root
// entries at 2.88 MB, the 55 AA signature),
// in a file of exactly that size. Anything else is a diskette that cannot be read: every call
// fails and DiskSize is -1. A host file that cannot be opened for writing is a write-protected
// diskette: it reads, and every change fails. Images this program makes are 1.44 MB.
//
// New names must fit 8.3 and use only characters DOS accepts; device names (CON, NUL, ...) are
// refused. Deleting a file or folder also removes the long-name entries before it, so that
// images written elsewhere can be cleared completely.
//
// Consistency: when a call that changes the image returns, the image is a clean FAT12 volume
// (both FAT copies equal, every size matching its cluster chain), and only the sectors the call
// changed were written. A write that does not fit fails whole, changing nothing. A call whose
// store write fails part-way (a full host disk under a sparse image) puts back what it wrote and
// fails, the image and the service as before it. Open files cannot be deleted. Damaged images
// (cluster chains that loop or leave the volume, folders that contain their ancestors, sizes
// beyond their chains) give failed calls, never a hang or a write outside the image's size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/file_system.h"

namespace platform {

// Bytes in a 3.5-inch HD diskette image.
inline constexpr std::int64_t kFloppyImageBytes = 1'474'560;
// What DiskSize reports for a readable 1.44 MB image: its data area.
inline constexpr std::int64_t kFloppyDataBytes = 1'457'664;

// What became of a host call on an image file, for a box that names the file or folder and the
// cause.
struct HostImageResult {
  enum class Status {
    kOk,
    kNotAFile,           // `where` is a folder, pipe, device or socket, or unreachable
    kCannotWriteFile,    // the image file `where` could not be written whole
    kCannotWriteFolder,  // the folder `where` takes no new file
  };
  Status status = Status::kOk;
  std::string where;
  // The host's words for why ("No space left on device", "Permission denied"), or for kNotAFile
  // what the name holds instead ("it is a pipe, not a file").
  std::string cause;

  bool ok() const { return status == Status::kOk; }
  explicit operator bool() const { return ok(); }
};

// Writes a blank, formatted 1.44 MB FAT12 image to the host file `host_path`, replacing what
// is there (a link as itself, never what it leads to). The image is made whole under a fresh
// scratch name in the same folder, and renamed only then: a failure leaves nothing behind.
HostImageResult WriteBlankFloppyImage(const std::string& host_path);

// Makes `host_path` ready to be put in a drive: an existing file, or a link to one, is used as
// it is; nothing of that name gets a blank image (WriteBlankFloppyImage); anything else is
// kNotAFile. Never opens what it finds, so a pipe there cannot make it wait.
HostImageResult PrepareFloppyImage(const std::string& host_path);

// A host file holding `bytes` in `folder` under a scratch name made of "." + `name` + "." and
// random characters that cannot be guessed, created exclusively and never through a link; its
// path in `scratch_path`. A failure leaves nothing behind: kCannotWriteFolder when the folder
// takes no new file, kCannotWriteFile (`where` the scratch path) when the writing fails.
HostImageResult MakeScratchHostFile(const std::string& folder, const std::string& name,
                                    const std::string& bytes, std::string& scratch_path);

// MakeScratchHostFile with a blank 1.44 MB image.
HostImageResult MakeScratchFloppyImage(const std::string& folder, const std::string& name,
                                       std::string& scratch_path);

// Renames the host file `from` to `to`, replacing what `to` names as itself.
HostImageResult ReplaceHostFile(const std::string& from, const std::string& to);

// Removes the host file `host_path` (a link as itself); nothing when there is none.
void RemoveHostFile(const std::string& host_path);

// A file service over the FAT12 image in the host file `host_path`, answering for paths on
// drive `drive` ("A:\DISK1", "A:DISK1", "A:\SUB\*.*"). Always returns a service: a missing
// file, one that is not a regular file (opened without waiting, so a pipe never blocks), or one
// that is not a standard FAT12 volume, is a diskette that cannot be read (every call fails,
// DiskSize gives -1); a read-only file is a write-protected diskette.
std::unique_ptr<FileSystem> OpenFloppyImage(const std::string& host_path, char drive);

// Where an image service keeps its bytes: a host file, or for tests and fuzz targets bytes of
// the caller's own. Offsets and counts given to it always lie within its Size().
class FloppyImageStore {
 public:
  virtual ~FloppyImageStore() = default;
  // The store's size in bytes, or -1 when there is nothing to read.
  virtual std::int64_t Size() = 0;
  // False when the bytes cannot be written (a write-protected diskette).
  virtual bool Writable() = 0;
  // Each reports whether all `count` bytes were read or written. A write that fails may have
  // written part of them.
  virtual bool Read(std::int64_t offset, void* buffer, int count) = 0;
  virtual bool Write(std::int64_t offset, const void* buffer, int count) = 0;
};

// The standard diskette formats the service reads.
enum class FloppyFormat { k360K, k720K, k1200K, k1440K, k2880K };
inline constexpr int kFloppyFormats = 5;

// The bytes of a blank, formatted image, as FORMAT lays out each format, with a volume serial
// number of its own (NewVolumeSerial). WriteBlankFloppyImage writes the 1.44 MB one.
std::string BlankFloppyImage(FloppyFormat format = FloppyFormat::k1440K);

// A serial number for a new volume: from the time and the system's random source, and never the
// one this process gave last, so that each image of a set has its own, as formatting gives each
// diskette its own (DOS tells diskettes apart by it).
std::uint32_t NewVolumeSerial();

// The same service over `store`.
std::unique_ptr<FileSystem> OpenFloppyImage(std::unique_ptr<FloppyImageStore> store, char drive);

}  // namespace platform
