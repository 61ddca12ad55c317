/*
 * Decodes and encodes the 31-byte entry headers of the disk-set archive and reads them from disk
 * through the shared reading state in diskset/state.h. LocateFirstEntry opens DISK1.EXE, finds the
 * marker with ScanForMarker, then reads the volume header with ReadEntryHeader, which advances
 * ArchivePos. It also sets SetVersion, which ValidateDiskSet compares the volume headers of the
 * later files against, so it must run first. Each read opens and closes the file itself, so no
 * handle outlives a call.
 */
#include "diskset/archive.h"

#include <algorithm>
#include <limits>

#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"
#include "platform/widgets/ui.h"

namespace diskset {
namespace {

// Bytes are assembled in unsigned arithmetic so that shifting a high byte into bit 31 is defined;
// the final cast turns bytes FF FF FF FF into -1.
std::int32_t GetInt32(const std::array<std::uint8_t, kHeaderLength>& b, int at) {
  const std::uint32_t v =
      static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
      static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
  return static_cast<std::int32_t>(v);
}

void PutInt32(std::array<std::uint8_t, kHeaderLength>& b, int at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The characters of a short text: as many as the length byte says, at most `capacity`.
std::string GetShortText(const std::array<std::uint8_t, kHeaderLength>& b, int length_at,
                         int chars_at, int capacity) {
  // The length byte is clamped to the capacity, so a length of 200 in a 12-character name field
  // reads only the field's 12 characters.
  const int n = std::min<int>(b[length_at], capacity);
  return std::string(reinterpret_cast<const char*>(b.data()) + chars_at, n);
}

void PutShortText(std::array<std::uint8_t, kHeaderLength>& b, int length_at, int chars_at,
                  int capacity, std::string_view text) {
  // The length byte keeps the text's true length up to 255 even past the capacity, while only
  // capacity characters are written and the rest of the field is zeroed; a 14-character name
  // stores 14 and its first 12 characters.
  b[length_at] = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 255));
  for (int i = 0; i < capacity; ++i) {
    b[chars_at + i] = i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

}  // namespace

std::string ArchiveHeader::name() const {
  return GetShortText(bytes, kNameLengthOffset, kNameOffset, kNameCapacity);
}

std::int32_t ArchiveHeader::size() const { return GetInt32(bytes, kSizeOffset); }

std::int32_t ArchiveHeader::date() const { return GetInt32(bytes, kDateOffset); }

std::string ArchiveHeader::version() const {
  return GetShortText(bytes, kVersionLengthOffset, kVersionOffset, kVersionCapacity);
}

bool ArchiveHeader::VersionEquals(std::string_view version) const {
  // The raw length byte is compared first, so a length byte above 8 fails here unless the argument
  // is just as long, and the next check then rejects that argument.
  if (version_length() != static_cast<int>(version.size())) return false;
  // Equal length bytes: a length above the capacity never equals a valid version here.
  if (version.size() > static_cast<std::size_t>(kVersionCapacity)) return false;
  return this->version() == version;
}

void ArchiveHeader::set_name(std::string_view name) {
  PutShortText(bytes, kNameLengthOffset, kNameOffset, kNameCapacity, name);
}

void ArchiveHeader::set_size(std::int32_t size) { PutInt32(bytes, kSizeOffset, size); }

void ArchiveHeader::set_date(std::int32_t date) { PutInt32(bytes, kDateOffset, date); }

void ArchiveHeader::set_version(std::string_view version) {
  PutShortText(bytes, kVersionLengthOffset, kVersionOffset, kVersionCapacity, version);
}

ArchiveHeader MakeHeader(std::string_view name, std::int32_t size, std::int32_t date,
                         std::string_view version) {
  ArchiveHeader h;
  h.set_name(name);
  h.set_size(size);
  h.set_date(date);
  h.set_version(version);
  return h;
}

std::int32_t AdvanceArchivePos(std::int32_t pos, std::int32_t by) {
  // A negative `by` counts as 0, and the sum is formed in 64 bits, so INT32_MAX - 10 plus 31 stops
  // at INT32_MAX instead of wrapping negative.
  const std::int64_t next = static_cast<std::int64_t>(pos) + std::max<std::int32_t>(by, 0);
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(next, std::numeric_limits<std::int32_t>::max()));
}

void ReadEntryHeader(ArchiveHeader& header) {
  platform::FileSystem& fs = platform::Files();
  const int handle = fs.OpenRead(ArchivePath);
  if (handle < 0) {
    ReadCount = -1;
  } else {
    fs.Seek(handle, ArchivePos);
    ReadCount = fs.Read(handle, header.bytes.data(), kHeaderLength);
    if (ReadCount < 0) ReadCount = -1;
    fs.Close(handle);
  }
  // ArchivePos moves past the header even when the open or read failed, so callers must test
  // ReadCount, not the position.
  ArchivePos = AdvanceArchivePos(ArchivePos, kHeaderLength);
}

MarkerScan ScanForMarker(int handle) {
  platform::FileSystem& fs = platform::Files();
  std::array<char, kScanWindow> window;
  MarkerScan scan;
  std::int32_t pos = kFirstScanOffset;
  // Window starts are 58000 + k*4087, and the test is on the start only: the last is 499396 (k =
  // 108), and a marker in it may start as late as 499396 + 4096 - 9 = 503483, the value of
  // kLastMarkerOffset.
  while (pos < kScanLimit) {
    scan.window_start = pos;
    fs.Seek(handle, pos);
    scan.read_count = fs.Read(handle, window.data(), kScanWindow);
    if (scan.read_count <= 0) break;  // the end of the file, or a failed read
    const auto at =
        platform::SearchBytes(std::string_view(window.data(), scan.read_count), kArchiveMarker);
    if (at) {
      scan.found = true;
      scan.marker_offset = pos + static_cast<std::int32_t>(*at);
      break;
    }
    if (scan.read_count < kScanWindow) break;  // this window reached the end of the file
    // Stepping back kScanOverlap bytes means a marker cut by a window's end lies whole in the next
    // window.
    pos += scan.read_count - kScanOverlap;
  }
  return scan;
}

bool LocateFirstEntry() {
  ArchivePath = SourceDir + DiskSetFileName(1);
  platform::FileSystem& fs = platform::Files();
  const int handle = fs.OpenRead(ArchivePath);
  if (handle < 0) return false;
  const MarkerScan scan = ScanForMarker(handle);
  // The last window's start and count reach the shared state even when no marker is found.
  ArchivePos = scan.window_start;
  ReadCount = scan.read_count;
  fs.Close(handle);
  if (!scan.found) return false;

  // The volume header starts right after the marker; after reading it, ArchivePos lies 31 bytes
  // further, at the head entry's header.
  ArchivePos = scan.marker_offset + kMarkerLength;
  ReadEntryHeader(EntryHeader);
  // A file that ends inside its volume header has no stream to read.
  if (ReadCount < kHeaderLength) return false;
  SetVersion = EntryHeader.version();
  return true;
}

void ValidateDiskSet() {
  platform::FileSystem& fs = platform::Files();
  for (int n = 2; n <= kDiskSetFileCount; ++n) {
    const std::string name = DiskSetFileName(n);
    ArchivePath = SourceDir + name;
    if (!fs.FileExists(ArchivePath)) {
      platform::ErrorBox("File " + SourceDir + name + " not found.");
      platform::App().TerminateAfterFault();
      return;
    }
    // DISK2.BIN and DISK3.BIN start with their stream, so their volume header is at offset 0.
    ArchivePos = 0;
    ArchiveHeader volume;
    ReadEntryHeader(volume);
    if (ReadCount < kHeaderLength || !volume.VersionEquals(SetVersion)) {
      platform::ErrorBox("File " + ArchivePath + " is invalid.");
      platform::App().TerminateAfterFault();
      return;
    }
  }
}

}  // namespace diskset
