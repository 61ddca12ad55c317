// The disk-set archive format, and the reading of it.
//
// Each disk-set file (DISK1.EXE, DISK2.BIN, DISK3.BIN) carries a stream of entries: a 31-byte
// header followed by the entry's bytes as they are. The first header of a stream is the volume
// header, which carries the set's version and no data. DISK2.BIN and DISK3.BIN start with their
// stream; DISK1.EXE is a DOS program whose stream starts after kArchiveMarker, at offset
// kFirstScanOffset or later, and whose head entry (the header right after the volume header)
// describes the DOS program itself: its data are the first bytes of the file, from offset 0.
//
// The reading state (ArchivePath, ArchivePos, EntryHeader, ReadCount) is in diskset/state.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace diskset {

// Layout of an entry header: 31 bytes, no alignment, integers little-endian. The name and the
// version are short texts: a length byte, then the characters, one byte each.
inline constexpr int kHeaderLength = 31;
inline constexpr int kNameLengthOffset = 0;
inline constexpr int kNameOffset = 1;
inline constexpr int kNameCapacity = 12;
inline constexpr int kSizeOffset = 13;   // signed 32-bit
inline constexpr int kDateOffset = 17;   // MS-DOS date and time; 0: none
inline constexpr int kSpareOffset = 21;  // never read
inline constexpr int kVersionLengthOffset = 22;
inline constexpr int kVersionOffset = 23;
inline constexpr int kVersionCapacity = 8;
static_assert(kNameOffset + kNameCapacity == kSizeOffset);
static_assert(kDateOffset + 4 + 1 == kVersionLengthOffset);
static_assert(kVersionOffset + kVersionCapacity == kHeaderLength);

// The marker in DISK1.EXE after which the stream starts: the product name spelled backwards.
inline constexpr std::string_view kArchiveMarker = "tnavirbaT";
inline constexpr int kMarkerLength = 9;
static_assert(kArchiveMarker.size() == kMarkerLength);

// The marker scan: windows of kScanWindow bytes from kFirstScanOffset on, each next window
// starting kScanOverlap bytes before the end of the one read, while a window's start is below
// kScanLimit. A marker is found when it starts no later than kLastMarkerOffset.
inline constexpr std::int32_t kFirstScanOffset = 58000;
inline constexpr std::int32_t kScanLimit = 500000;
inline constexpr int kScanWindow = 4096;
inline constexpr int kScanOverlap = 9;
inline constexpr std::int32_t kLastMarkerOffset = 503483;

// One entry header, kept as the 31 bytes read and decoded on demand. Fields beyond a length
// byte are not read; a length byte above the capacity gives the characters stored.
struct ArchiveHeader {
  std::array<std::uint8_t, kHeaderLength> bytes{};

  int name_length() const { return bytes[kNameLengthOffset]; }
  std::string name() const;
  std::int32_t size() const;
  std::int32_t date() const;
  int version_length() const { return bytes[kVersionLengthOffset]; }
  std::string version() const;
  // Compares the version with `version` as short texts: the length byte, then the characters.
  bool VersionEquals(std::string_view version) const;

  // Encoders, for writing disk sets. A name or version longer than its capacity keeps its
  // length (at most 255) in the length byte and its first characters: a broken header that
  // tests ask for on purpose.
  void set_name(std::string_view name);
  void set_size(std::int32_t size);
  void set_date(std::int32_t date);
  void set_version(std::string_view version);
};
static_assert(sizeof(ArchiveHeader) == kHeaderLength);

// Builds a header from its fields.
ArchiveHeader MakeHeader(std::string_view name, std::int32_t size, std::int32_t date,
                         std::string_view version);

// `pos` + `by` for a `by` of 0 or more, held at the largest 32-bit offset instead of wrapping:
// no file the reader handles is that long, so a read there finds the end of the file.
std::int32_t AdvanceArchivePos(std::int32_t pos, std::int32_t by);

// Reads the header at ArchivePos of ArchivePath into `header` (opening and closing the file);
// ReadCount := the bytes read, -1 when the file cannot be opened or read. Bytes beyond a short
// read keep their values. ArchivePos moves on by kHeaderLength whatever was read.
void ReadEntryHeader(ArchiveHeader& header);

// The outcome of a marker scan over an open file.
struct MarkerScan {
  bool found = false;
  std::int32_t marker_offset = -1;  // where the marker starts, when found
  std::int32_t window_start = 0;    // the start of the last window read
  std::int32_t read_count = 0;      // the byte count of the last window read, -1 on failure
};
// Scans the open file `handle` for kArchiveMarker by the windows described above.
MarkerScan ScanForMarker(int handle);

// Finds the stream of SourceDir + "DISK1.EXE": ArchivePath := that path; scans for the marker;
// when found, reads the volume header into EntryHeader, SetVersion := its version (at most 8
// characters), leaves ArchivePos at the head entry's header and returns true. Returns false
// when the file cannot be opened, holds no marker in the range scanned, or ends inside its
// volume header; SetVersion then keeps its value.
bool LocateFirstEntry();

// The start-up check of DISK2.BIN, then DISK3.BIN: a missing file gives the error box
// "File <SourceDir><name> not found.", a volume header shorter than 31 bytes or of another
// version than SetVersion gives "File <ArchivePath> is invalid."; either then asks the
// application to end, and the check stops at the first failure.
void ValidateDiskSet();

}  // namespace diskset
