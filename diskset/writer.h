// Writing disk sets: the images of the three files, and the spreading of files over floppies.
//
// StreamImage builds one disk-set file in memory, sound or broken on purpose (tests ask for a
// chosen marker offset, a version per file, raw headers, a truncated tail). PackDiskSet spreads
// a list of files over DISK1.EXE, DISK2.BIN and DISK3.BIN so that each fits a floppy.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diskset/archive.h"
#include "diskset/dos_date.h"
#include "diskset/state.h"

namespace diskset {

// The date given to entries when a caller names none: 15 June 2001, 12:00:00.
inline const std::int32_t kDefaultEntryDate = EncodeDosDate({2001, 6, 15, 12, 0, 0});
// The name of DISK1.EXE's head entry: the DOS installer.
inline constexpr std::string_view kHeadEntryName = "INSTALL.EXE";

// Where DISK1.EXE's stream goes and what its head entry's header says.
struct InstallerLayout {
  std::int32_t marker_offset = kFirstScanOffset;  // the stub is padded with zeros up to here
  std::string head_name = std::string(kHeadEntryName);
  std::optional<std::int32_t> head_size;  // default: the stub's size
  std::int32_t head_date = kDefaultEntryDate;
};

// One disk-set file, built in memory.
class StreamImage {
 public:
  // DISK2.BIN or DISK3.BIN: a volume header carrying `version`, and no entries yet.
  static StreamImage Volume(std::string_view version);
  // DISK1.EXE: `stub`, zeros up to the marker offset (the marker comes right after a longer
  // stub), the marker, a volume header carrying `version`, the head entry's header.
  static StreamImage Installer(std::string_view stub, std::string_view version,
                               const InstallerLayout& layout = {});
  // Bytes as given, nothing more: for files with no marker or no volume header.
  static StreamImage Raw(std::string_view bytes);

  // An entry: its header (this stream's version in the version field) and its bytes.
  StreamImage& Add(std::string_view name, std::string_view data,
                   std::int32_t date = kDefaultEntryDate);
  // A header as given, with no data after it.
  StreamImage& AddHeader(const ArchiveHeader& header);
  StreamImage& AddBytes(std::string_view bytes);
  // Cuts the image to its first `length` bytes.
  StreamImage& Truncate(std::size_t length);

  const std::string& bytes() const { return bytes_; }
  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  const std::string& version() const { return version_; }

 private:
  std::string bytes_;
  std::string version_;
};

// Writes `bytes` as the file `path` (a Windows path) through platform::Files(), replacing it.
// Returns false when it cannot be created or written completely.
bool WriteFileBytes(const std::string& path, std::string_view bytes);

// Writes DISK1.EXE, DISK2.BIN and DISK3.BIN into `dir` (ending in a backslash). A missing
// image leaves its file out. Returns false on the first file that cannot be written.
bool WriteDiskSet(const std::string& dir, const std::optional<StreamImage>& disk1,
                  const std::optional<StreamImage>& disk2, const std::optional<StreamImage>& disk3);

// A 3 1/2" 1.44 MB floppy with FAT12: data area, cluster size and root folder entries.
inline constexpr std::int64_t kFloppyDataBytes = 1457664;
inline constexpr int kFloppyClusterBytes = 512;
inline constexpr int kFloppyRootEntries = 224;

// Root folder entries a file of that name takes: 1 for a valid upper-case 8.3 name, else one
// more per 13 characters for its long name.
int RootEntriesForName(std::string_view name);

// What files take on a floppy, summed up.
struct FloppyUse {
  std::int64_t clusters = 0;
  int root_entries = 0;
  void Add(std::string_view name, std::int64_t size);
  bool Fits() const;
};

// One file to pack: its name in the set, its bytes and its date.
struct PackFile {
  std::string name;
  std::string data;
  std::int32_t date = kDefaultEntryDate;
};

struct PackInput {
  std::string version;  // at most 8 characters
  std::string stub;     // the DOS installer: the head entry of DISK1.EXE
  std::int32_t stub_date = kDefaultEntryDate;
  std::vector<PackFile> files;
};

struct PackResult {
  bool ok = false;
  std::string error;                                  // why not, when !ok
  std::int64_t over_bytes = 0;                        // bytes of files that found no floppy
  std::array<std::string, kDiskSetFileCount> disks;   // the three files' bytes, when ok
  std::array<int, kDiskSetFileCount> entry_counts{};  // entries per file, the head not counted
};

// Spreads `input.files`, in their order, over the three disk-set files so that each floppy
// holds what the setup writes to it: the disk-set file itself (update floppy; DISK1.EXE as
// INSTALL.EXE) and its unpacked entries plus the 4-byte floppy marker file (full floppy).
// Fails, with nothing built, on a version above 8 characters, a stub that puts the marker past
// kLastMarkerOffset or holds the marker itself at or after kFirstScanOffset, a file name that
// extraction would pass over, that is empty or longer than 12 characters, that repeats another
// (in any case) or that the setup writes itself (INSTALL.EXE, DISK, DISK1 to DISK3), a file of
// 2 GiB or more, and files too much for three floppies (over_bytes says by how much).
PackResult PackDiskSet(const PackInput& input);

}  // namespace diskset
