/*
 * Builds disk-set files in memory and spreads a list of files over the three of them so that each
 * floppy holds what it must. StreamImage only appends bytes in call order: an installer starts
 * with the stub padded to the marker offset, the marker, a volume header and the head entry's
 * header, and a volume starts with a volume header alone. After that, each Add puts a header and
 * then the data. PackDiskSet checks the whole input first (version, stub, every name and size). It
 * then places the files greedily in input order, counting both the update floppy and the full
 * floppy, and builds images only at the end, so a failure returns empty disks. WriteFileBytes and
 * WriteDiskSet put images on disk through platform::Files().
 */
#include "diskset/writer.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "diskset/extract.h"
#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"

namespace diskset {
namespace {

std::string UpperCase(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values,
  // which the C library leaves undefined.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string HeaderBytes(const ArchiveHeader& header) {
  return std::string(reinterpret_cast<const char*>(header.bytes.data()), header.bytes.size());
}

// Lower-case letters are not short-name characters, so "readme.txt" counts as a long name.
bool IsShortNameChar(char c) {
  if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)))
    return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Names the setup writes into the same folders as the entries.
constexpr std::array<std::string_view, 5> kReservedNames = {"INSTALL.EXE", "DISK", "DISK1", "DISK2",
                                                            "DISK3"};

}  // namespace

StreamImage StreamImage::Volume(std::string_view version) {
  StreamImage image;
  image.version_ = std::string(version);
  // The volume header has an empty name, size 0 and date 0; only its version field carries
  // anything.
  image.AddHeader(MakeHeader("", 0, 0, version));
  return image;
}

StreamImage StreamImage::Installer(std::string_view stub, std::string_view version,
                                   const InstallerLayout& layout) {
  StreamImage image;
  image.version_ = std::string(version);
  image.bytes_.assign(stub);
  // The max with 0 keeps a negative marker_offset from turning into a huge size_t; a stub at or
  // past the offset is kept whole, and the marker follows it directly.
  if (image.bytes_.size() < static_cast<std::size_t>(std::max(layout.marker_offset, 0))) {
    image.bytes_.resize(layout.marker_offset, '\0');
  }
  image.bytes_.append(kArchiveMarker);
  image.AddHeader(MakeHeader("", 0, 0, version));
  const std::int32_t head_size = layout.head_size.value_or(static_cast<std::int32_t>(stub.size()));
  // No bytes follow the head entry's header. By default its size field is the stub's length, so a
  // 7-byte stub gives size 7.
  image.AddHeader(MakeHeader(layout.head_name, head_size, layout.head_date, version));
  return image;
}

StreamImage StreamImage::Raw(std::string_view bytes) {
  StreamImage image;
  // version_ stays empty, so entries added later carry an empty version field.
  image.bytes_.assign(bytes);
  return image;
}

StreamImage& StreamImage::Add(std::string_view name, std::string_view data, std::int32_t date) {
  // The int32 cast needs data under 2 GiB; PackDiskSet checks that in FileError before any Add.
  AddHeader(MakeHeader(name, static_cast<std::int32_t>(data.size()), date, version_));
  return AddBytes(data);
}

StreamImage& StreamImage::AddHeader(const ArchiveHeader& header) {
  return AddBytes(HeaderBytes(header));
}

StreamImage& StreamImage::AddBytes(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

StreamImage& StreamImage::Truncate(std::size_t length) {
  // A length at or past the end leaves the image as it is: this never lengthens.
  if (length < bytes_.size()) bytes_.resize(length);
  return *this;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  platform::FileSystem& fs = platform::Files();
  const int handle = fs.Create(path);
  // A negative handle means the file could not be created, and there is nothing to close.
  if (handle < 0) return false;
  bool ok = true;
  // Writes go in pieces of at most 1 MiB, so each length fits the int that Write takes. The loop
  // stops at the first short write, and empty bytes give an empty file.
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t at = 0; ok && at < bytes.size(); at += kPiece) {
    const int n = static_cast<int>(std::min(kPiece, bytes.size() - at));
    ok = fs.Write(handle, bytes.data() + at, n) == n;
  }
  // Close is evaluated first, so the handle is closed even after a failed write.
  return fs.Close(handle) && ok;
}

bool WriteDiskSet(const std::string& dir, const std::optional<StreamImage>& disk1,
                  const std::optional<StreamImage>& disk2,
                  const std::optional<StreamImage>& disk3) {
  const std::optional<StreamImage>* images[kDiskSetFileCount] = {&disk1, &disk2, &disk3};
  for (int i = 0; i < kDiskSetFileCount; ++i) {
    if (!*images[i]) continue;
    // DiskSetFileName is 1-based, so images[0] becomes DISK1.EXE. Files written before a failure
    // stay on disk.
    if (!WriteFileBytes(dir + DiskSetFileName(i + 1), (*images[i])->bytes())) return false;
  }
  return true;
}

int RootEntriesForName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // The name splits at its first dot. A second dot lands in ext and fails, and so does a trailing
  // dot ("ABCDEFGH.").
  const bool short_name = !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
                          ext.find('.') == std::string_view::npos &&
                          std::all_of(base.begin(), base.end(), IsShortNameChar) &&
                          std::all_of(ext.begin(), ext.end(), IsShortNameChar) &&
                          !(dot != std::string_view::npos && ext.empty());
  if (short_name) return 1;
  // Otherwise the name takes one entry plus one per 13 characters, rounded up: "readme.txt" (10)
  // gives 1 + 22/13 = 2, and a 14-character name gives 1 + 26/13 = 3.
  return 1 + static_cast<int>((name.size() + 12) / 13);
}

void FloppyUse::Add(std::string_view name, std::int64_t size) {
  // Sizes round up to whole clusters: a 4-byte file takes 1 and a 400 KiB file 800. An empty file
  // takes no cluster but still takes a root entry.
  clusters += (size + kFloppyClusterBytes - 1) / kFloppyClusterBytes;
  root_entries += RootEntriesForName(name);
}

bool FloppyUse::Fits() const {
  // The data area holds 2847 clusters (1457664 / 512).
  return clusters * kFloppyClusterBytes <= kFloppyDataBytes && root_entries <= kFloppyRootEntries;
}

namespace {

constexpr int kDisks = kDiskSetFileCount;

PackResult Failure(std::string why, std::int64_t over_bytes = 0) {
  PackResult result;
  result.error = std::move(why);
  result.over_bytes = over_bytes;
  return result;
}

// Where the marker goes in DISK1.EXE: right after the stub, and not before kFirstScanOffset.
std::int64_t MarkerOffsetFor(const std::string& stub) {
  // "MZ" puts the marker at kFirstScanOffset, while a 70002-byte stub puts it at 70002. Because
  // the offset is never below the stub's size, StubError's resize only pads.
  return std::max<std::int64_t>(kFirstScanOffset, static_cast<std::int64_t>(stub.size()));
}

// Why the stub cannot head DISK1.EXE, or an empty text when it can.
std::string StubError(const std::string& stub, std::int64_t marker_offset) {
  if (marker_offset > kLastMarkerOffset) {
    return "the stub is " + std::to_string(stub.size()) +
           " bytes: the marker would stand past offset " + std::to_string(kLastMarkerOffset);
  }
  // The scan looks for the first marker at or after kFirstScanOffset: it must be ours.
  std::string prefix = stub;
  prefix.resize(marker_offset, '\0');
  prefix.append(kArchiveMarker);
  // The search covers the stub, padded with zeros, plus our marker, from kFirstScanOffset on. Any
  // occurrence starting inside the stub, even one that runs on into our marker, is found before
  // marker_offset. For example, 59000 'M', the marker and "MZ" give 59000 instead of 59011.
  const auto at =
      platform::SearchBytes(std::string_view(prefix).substr(kFirstScanOffset), kArchiveMarker);
  if (!at || static_cast<std::int64_t>(*at) + kFirstScanOffset != marker_offset) {
    return "the stub holds the marker \"" + std::string(kArchiveMarker) + "\" at or after offset " +
           std::to_string(kFirstScanOffset);
  }
  return "";
}

// Why `file` cannot be an entry, or an empty text when it can; `seen` holds the upper-case
// names before it and takes its own.
std::string FileError(const PackFile& file, std::set<std::string>& seen) {
  // Names compare in upper case, so "install.exe" meets the reserved list, and "A.TXT" and "a.txt"
  // count as the same name.
  const std::string upper = UpperCase(file.name);
  if (file.name.empty() || file.name.size() > static_cast<std::size_t>(kNameCapacity)) {
    return "the name \"" + file.name + "\" is empty or longer than 12 characters";
  }
  if (WouldLeaveFolder(file.name) || file.name.find_first_of("\\/") != std::string::npos) {
    return "the name \"" + file.name +
           "\" is a path or a device name: extraction would pass it over";
  }
  if (std::find(kReservedNames.begin(), kReservedNames.end(), upper) != kReservedNames.end()) {
    return "the name \"" + file.name + "\" is one the setup writes itself";
  }
  // A name enters seen only after passing the length, path and reserved checks. Any earlier
  // failure ends the whole input anyway.
  if (!seen.insert(upper).second) return "the name \"" + file.name + "\" is given twice";
  // The limit keeps the size within the int32 header field that StreamImage::Add casts to.
  if (file.data.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return "the file \"" + file.name + "\" is 2 GiB or more";
  }
  return "";
}

// Why `input` cannot be packed at all, or an empty text when it can be tried.
std::string InputError(const PackInput& input, std::int64_t marker_offset) {
  // The first failing check wins: version, then stub, then files in input order.
  if (input.version.size() > static_cast<std::size_t>(kVersionCapacity)) {
    return "the version \"" + input.version + "\" is longer than 8 characters";
  }
  std::string error = StubError(input.stub, marker_offset);
  if (!error.empty()) return error;
  std::set<std::string> seen;
  for (const PackFile& file : input.files) {
    error = FileError(file, seen);
    if (!error.empty()) return error;
  }
  return "";
}

// Whether a disk-set file of `size` bytes fits an update floppy.
bool FitsUpdateFloppy(std::int64_t size) {
  FloppyUse use;
  // "DISK2.BIN" is a valid 8.3 name and takes one root entry, so the test comes down to clusters.
  // The same holds for DISK1.EXE copied as INSTALL.EXE.
  use.Add("DISK2.BIN", size);
  return use.Fits();
}

// The files of each disk-set file, in input order: disk d takes input.files[first[d]] and the
// count[d] - 1 files after it.
struct Spread {
  bool stub_fits = false;
  std::size_t placed = 0;  // the files that found a disk: all of them, or the first that did not
  std::array<int, kDisks> first{};
  std::array<int, kDisks> count{};
};

// Spreads the files in order: each goes on the current disk while both of its floppies (full
// and update) still hold it, else on the next disk.
Spread SpreadOverDisks(const PackInput& input, std::int64_t marker_offset) {
  Spread spread;
  std::array<std::int64_t, kDisks> stream_size;
  // Each volume stream starts with one header. DISK1.EXE's starts with the stub padded to
  // marker_offset, the marker and two headers (volume and head entry).
  stream_size.fill(kHeaderLength);
  stream_size[0] = marker_offset + kMarkerLength + 2 * kHeaderLength;
  std::array<FloppyUse, kDisks> full;
  // Every full floppy also takes the 4-byte marker file DISK1: one cluster and one root entry.
  for (FloppyUse& use : full) use.Add("DISK1", 4);
  full[0].Add(kHeadEntryName, static_cast<std::int64_t>(input.stub.size()));
  spread.stub_fits = FitsUpdateFloppy(stream_size[0]) && full[0].Fits();
  if (!spread.stub_fits) return spread;

  int disk = 0;
  for (; spread.placed < input.files.size(); ++spread.placed) {
    const PackFile& file = input.files[spread.placed];
    const auto size = static_cast<std::int64_t>(file.data.size());
    // disk only moves forward, so once a file overflows a disk, later files never return to it,
    // and each disk holds a contiguous run of the input. A file too large for any floppy pushes
    // disk past the end, so it and every later file count as over.
    while (disk < kDisks) {
      // The trial runs on a copy, so a rejected file leaves full[disk] untouched.
      FloppyUse with = full[disk];
      with.Add(file.name, size);
      if (with.Fits() && FitsUpdateFloppy(stream_size[disk] + kHeaderLength + size)) {
        full[disk] = with;
        stream_size[disk] += kHeaderLength + size;
        // The post-increment lets the first file to land on this disk record its index.
        if (spread.count[disk]++ == 0) spread.first[disk] = static_cast<int>(spread.placed);
        break;
      }
      ++disk;
    }
    if (disk == kDisks) break;
  }
  return spread;
}

// The failure for the files from `input.files[first_left_over]` on, which found no disk.
PackResult TooMuch(const PackInput& input, std::size_t first_left_over) {
  // Requires first_left_over < files.size(). Each left-over file counts with its header: one 650
  // KiB file over gives 31 + 665600.
  std::int64_t over = 0;
  for (std::size_t j = first_left_over; j < input.files.size(); ++j) {
    over += kHeaderLength + static_cast<std::int64_t>(input.files[j].data.size());
  }
  return Failure(
      "too much for three floppies: " + std::to_string(input.files.size() - first_left_over) +
          " of " + std::to_string(input.files.size()) + " files (" + std::to_string(over) +
          " bytes with their headers) do not fit, the first being \"" +
          input.files[first_left_over].name + "\"",
      over);
}

// The disk-set files of a spread that placed every file.
PackResult Build(const PackInput& input, std::int64_t marker_offset, const Spread& spread) {
  InstallerLayout layout;
  // The cast is exact because InputError already held marker_offset to kLastMarkerOffset.
  layout.marker_offset = static_cast<std::int32_t>(marker_offset);
  layout.head_date = input.stub_date;
  PackResult result;
  for (int d = 0; d < kDisks; ++d) {
    // A disk that got no files still gets its volume header, so all three files are always built.
    StreamImage image = d == 0 ? StreamImage::Installer(input.stub, input.version, layout)
                               : StreamImage::Volume(input.version);
    for (int k = 0; k < spread.count[d]; ++k) {
      const PackFile& file = input.files[spread.first[d] + k];
      image.Add(file.name, file.data, file.date);
    }
    result.disks[d] = image.bytes();
    result.entry_counts[d] = spread.count[d];
  }
  result.ok = true;
  return result;
}

}  // namespace

PackResult PackDiskSet(const PackInput& input) {
  // Nothing is built until the whole input passes and every file has a disk, so every failure
  // leaves disks empty.
  const std::int64_t marker_offset = MarkerOffsetFor(input.stub);
  const std::string error = InputError(input, marker_offset);
  if (!error.empty()) return Failure(error);
  const Spread spread = SpreadOverDisks(input, marker_offset);
  if (!spread.stub_fits) return Failure("the stub alone does not fit a floppy");
  if (spread.placed < input.files.size()) return TooMuch(input, spread.placed);
  return Build(input, marker_offset, spread);
}

}  // namespace diskset
