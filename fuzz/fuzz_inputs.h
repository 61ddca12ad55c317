// The byte layouts of the fuzz targets' inputs, read by the targets and written by the seed
// writer. An input that ends early reads as zeros where it ends; a length that runs past the
// input is cut to what is there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// ---- tabrivant-fuzz-archive: the marker scan and the start-up check ------------------------
//
//   byte 0      bits 0-1: the placement of DISK1.EXE's bytes (below); bit 2: DISK1.EXE is
//               there; bit 3: DISK2.BIN is there; bit 4: DISK3.BIN is there
//   byte 1      the fine offset: added to the placement (placement 0: times 256)
//   bytes 2-3   the number of DISK1.EXE's bytes, little-endian
//   bytes 4-5   the number of DISK2.BIN's bytes, little-endian
//   then        DISK1.EXE's bytes, DISK2.BIN's bytes, and the rest is DISK3.BIN
//
// DISK1.EXE is zeros up to the placement and its bytes from there. The placements sit below
// the edges of the scan: anywhere up to 65280 in steps of 256; around the first offset
// scanned (58000); around the start of the second window (62087); around the last window
// (499396) and the last offset a marker may start at (503483).
inline constexpr std::array<std::uint32_t, 4> kDisk1Placements = {0, 57872, 61959, 499268};
inline constexpr std::uint32_t kCoarseStep = 256;
inline constexpr std::size_t kArchiveInputHeader = 6;
inline constexpr std::uint8_t kHasDisk1 = 1 << 2;
inline constexpr std::uint8_t kHasDisk2 = 1 << 3;
inline constexpr std::uint8_t kHasDisk3 = 1 << 4;

struct ArchiveInput {
  std::uint8_t placement = 1;  // 0 to 3
  std::uint8_t fine = 0;
  bool has_disk1 = true, has_disk2 = true, has_disk3 = true;
  std::string disk1;  // from the offset Disk1Offset() on
  std::string disk2;
  std::string disk3;

  std::uint32_t Disk1Offset() const {
    return placement == 0 ? fine * kCoarseStep : kDisk1Placements[placement & 3] + fine;
  }
};

// ---- tabrivant-fuzz-extract: a whole extraction --------------------------------------------
//
//   byte 0      bits 0-1: the file extracted: 0 DISK2.BIN (set 2), 1 DISK3.BIN (set 3),
//               2 or 3 DISK1.EXE (set 1); bit 2: the disk-set file is read-only
//   byte 1      for DISK1.EXE: its bytes start at 57872 + this (zeros before)
//   then        the file's bytes
inline constexpr std::size_t kExtractInputHeader = 2;
inline constexpr std::uint32_t kExtractDisk1Placement = 57872;
inline constexpr std::uint8_t kReadOnlySet = 1 << 2;

struct ExtractInput {
  int set = 2;  // 1 to 3
  bool read_only = false;
  std::uint8_t fine = 0;
  std::string bytes;

  std::uint32_t Offset() const { return set == 1 ? kExtractDisk1Placement + fine : 0; }
};

// ---- tabrivant-fuzz-config: the CS.CFG loader ----------------------------------------------
//
// The input is CS.CFG as it is, cut to kMaxConfigInput bytes.
inline constexpr std::size_t kMaxConfigInput = 600;

// ---- Decoding and encoding ------------------------------------------------------------------

namespace detail {

inline std::uint8_t ByteAt(std::string_view in, std::size_t at) {
  return at < in.size() ? static_cast<std::uint8_t>(in[at]) : 0;
}

inline std::size_t Word(std::string_view in, std::size_t at) {
  return ByteAt(in, at) | static_cast<std::size_t>(ByteAt(in, at + 1)) << 8;
}

inline void PutWord(std::string& out, std::size_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// The next `count` bytes of `in` from `at`, as many as there are; moves `at` past them.
inline std::string Take(std::string_view in, std::size_t& at, std::size_t count) {
  if (at >= in.size()) return std::string();
  const std::string_view piece = in.substr(at, count);
  at += piece.size();
  return std::string(piece);
}

}  // namespace detail

inline ArchiveInput DecodeArchiveInput(std::string_view in) {
  ArchiveInput input;
  const std::uint8_t flags = detail::ByteAt(in, 0);
  input.placement = flags & 3;
  input.has_disk1 = (flags & kHasDisk1) != 0;
  input.has_disk2 = (flags & kHasDisk2) != 0;
  input.has_disk3 = (flags & kHasDisk3) != 0;
  input.fine = detail::ByteAt(in, 1);
  std::size_t at = kArchiveInputHeader;
  input.disk1 = detail::Take(in, at, detail::Word(in, 2));
  input.disk2 = detail::Take(in, at, detail::Word(in, 4));
  input.disk3 = detail::Take(in, at, in.size());
  return input;
}

// Lengths of 65536 or more do not fit the layout: the caller keeps DISK1.EXE's and
// DISK2.BIN's bytes below that.
inline std::string EncodeArchiveInput(const ArchiveInput& input) {
  std::string out;
  out += static_cast<char>((input.placement & 3) | (input.has_disk1 ? kHasDisk1 : 0) |
                           (input.has_disk2 ? kHasDisk2 : 0) | (input.has_disk3 ? kHasDisk3 : 0));
  out += static_cast<char>(input.fine);
  detail::PutWord(out, input.disk1.size());
  detail::PutWord(out, input.disk2.size());
  return out + input.disk1 + input.disk2 + input.disk3;
}

inline ExtractInput DecodeExtractInput(std::string_view in) {
  ExtractInput input;
  const std::uint8_t flags = detail::ByteAt(in, 0);
  static constexpr int kSets[4] = {2, 3, 1, 1};
  input.set = kSets[flags & 3];
  input.read_only = (flags & kReadOnlySet) != 0;
  input.fine = detail::ByteAt(in, 1);
  std::size_t at = kExtractInputHeader;
  input.bytes = detail::Take(in, at, in.size());
  return input;
}

inline std::string EncodeExtractInput(const ExtractInput& input) {
  std::string out;
  const int which = input.set == 2 ? 0 : input.set == 3 ? 1 : 2;
  out += static_cast<char>(which | (input.read_only ? kReadOnlySet : 0));
  out += static_cast<char>(input.fine);
  return out + input.bytes;
}

// ---- floppy-image --------------------------------------------------------------------------
// The input is laid by exclusive or over these sectors of a populated 1.44 MB diskette, 512
// bytes each, in this order: root 0-15, FAT 1 clusters 0-340, data clusters 2-14 (what the
// diskette uses), boot, FAT 2 clusters 0-340, root 16-31, FAT 1 clusters 341-681.
inline constexpr std::array<int, 19> kFloppyInputSectors = {19, 1,  33, 34, 35, 36, 37, 38, 39, 40,
                                                            41, 42, 43, 44, 45, 0,  10, 20, 2};
inline constexpr int kFloppySectorBytes = 512;
// Where the boot sector's bytes begin in the input.
inline constexpr std::size_t kFloppyBootInput = 15 * kFloppySectorBytes;
static_assert(kFloppyInputSectors[kFloppyBootInput / kFloppySectorBytes] == 0);

}  // namespace fuzz
