/*
 * Walks a disk-set file header by header the way the extraction reads it, recording each entry's
 * offsets and sizes and one fault line for everything wrong. InspectStreamFile does the walk: for
 * DISK1.EXE it first finds the marker, then it reads the volume header and entries until the file
 * runs out. InspectDiskSetFile picks the start kind by file number, and InspectDiskSet runs all
 * three files, then compares their versions with DISK1.EXE's.
 */
#include "diskset/inspect.h"

#include <algorithm>

#include "diskset/extract.h"
#include "diskset/state.h"
#include "platform/files/file_system.h"

namespace diskset {
namespace {

// Reads the header at `offset` of the open file; returns the count read (-1 on failure).
int ReadHeaderAt(int handle, std::int64_t offset, ArchiveHeader& header) {
  platform::FileSystem& fs = platform::Files();
  header = ArchiveHeader();
  // The header is reset first, so a short read keeps nothing from the previous one. A failed seek
  // returns 0, which the walk treats as the end of the stream.
  if (fs.Seek(handle, offset) < 0) return 0;
  return fs.Read(handle, header.bytes.data(), kHeaderLength);
}

std::string At(std::int64_t offset) { return " at offset " + std::to_string(offset); }

void NoteEntryFaults(InspectedFile& file, const InspectedEntry& e) {
  const std::string where = file.path + ": entry \"" + e.name + "\"" + At(e.header_offset);
  if (e.name_length > kNameCapacity) {
    file.faults.push_back(where + ": name length " + std::to_string(e.name_length) +
                          " above 12, only 12 characters stored");
  }
  // The else keeps one of these two notes per entry, and the empty-name note wins.
  if (e.name.empty()) {
    file.faults.push_back(where + ": empty name, the copy of this entry fails");
  } else if (e.passed_over) {
    file.faults.push_back(where +
                          ": the name leaves the destination folder or names a device, "
                          "the entry is passed over");
  }
  // Fewer bytes than size means the data are cut off by the end of the file.
  if (e.bytes_present < e.size) {
    file.faults.push_back(where + ": runs past the end of the file (size " +
                          std::to_string(e.size) + ", " + std::to_string(e.bytes_present) +
                          " bytes there)");
  }
}

}  // namespace

InspectedFile InspectDiskSetFile(const std::string& dir, int n) {
  // Only file 1, DISK1.EXE, has a marker before its stream.
  InspectedFile file = InspectStreamFile(
      dir + DiskSetFileName(n), n == 1 ? StreamStart::kAfterMarker : StreamStart::kAtStart);
  file.n = n;
  return file;
}

InspectedFile InspectStreamFile(const std::string& path, StreamStart start) {
  platform::FileSystem& fs = platform::Files();
  InspectedFile file;
  file.path = path;
  if (!fs.FileExists(file.path)) {
    file.faults.push_back(file.path + ": missing");
    return file;
  }
  file.exists = true;
  platform::SearchRec rec;
  // When the search fails, file_size stays 0, and every entry's bytes_present is then computed
  // against 0.
  if (fs.FindFirst(file.path, platform::kAttrAnyFile, rec) == 0) file.file_size = rec.size;
  fs.FindClose(rec);
  const int handle = fs.OpenRead(file.path);
  if (handle < 0) {
    file.faults.push_back(file.path + ": cannot be opened");
    return file;
  }

  std::int64_t pos = 0;
  const bool installer = start == StreamStart::kAfterMarker;
  if (installer) {
    const MarkerScan scan = ScanForMarker(handle);
    if (!scan.found) {
      fs.Close(handle);
      file.faults.push_back(file.path + ": no marker \"" + std::string(kArchiveMarker) +
                            "\" from offset " + std::to_string(kFirstScanOffset) + " to " +
                            std::to_string(kLastMarkerOffset));
      return file;
    }
    file.marker_offset = scan.marker_offset;
    // The volume header starts right after the marker. With the marker at 60000, the head header
    // follows at 60040.
    pos = scan.marker_offset + kMarkerLength;
  }

  const int volume_count = ReadHeaderAt(handle, pos, file.volume);
  file.has_volume = volume_count == kHeaderLength;
  if (!file.has_volume) {
    fs.Close(handle);
    file.faults.push_back(file.path + ": ends inside its volume header" + At(pos));
    return file;
  }
  pos += kHeaderLength;

  ArchiveHeader header;
  // For DISK1.EXE only, the first entry after the volume header is the head entry, whose data lie
  // before the marker.
  bool head = installer;
  for (;;) {
    const int count = ReadHeaderAt(handle, pos, header);
    // Zero bytes, from the end of the file or a failed seek, end the walk normally unless the head
    // entry is still expected.
    if (count <= 0) {
      if (head) file.faults.push_back(file.path + ": no head entry" + At(pos));
      break;
    }
    // A piece of 1 to 30 bytes cannot hold a header, so it is noted and the walk ends.
    if (count < kHeaderLength) {
      file.faults.push_back(file.path + ": a trailing piece of " + std::to_string(count) +
                            " bytes" + At(pos) + ", shorter than a header");
      break;
    }
    InspectedEntry e;
    e.name = header.name();
    e.name_length = header.name_length();
    e.size = header.size();
    e.date = header.date();
    e.header_offset = pos;
    e.head = head;
    e.passed_over = WouldLeaveFolder(e.name);
    pos += kHeaderLength;
    if (head) {
      // The head entry's data are the first bytes of the file; 0 or less means all of them.
      e.data_offset = 0;
      e.bytes_present =
          e.size <= 0 ? file.file_size : std::min<std::int64_t>(e.size, file.file_size);
      head = false;
    } else {
      // A negative size would move pos backwards, so the walk stops here instead.
      if (e.size < 0) {
        file.faults.push_back(file.path + ": entry \"" + e.name + "\"" + At(e.header_offset) +
                              ": negative size " + std::to_string(e.size) +
                              ", the stream ends there");
        break;
      }
      e.data_offset = pos;
      // Clamped to 0..size. For example, size 100 with data at offset 62 in a 65-byte file gives
      // 3.
      e.bytes_present = std::clamp<std::int64_t>(file.file_size - pos, 0, e.size);
      // pos moves past the declared size even when fewer bytes are there, so the next read gets
      // nothing and ends the walk.
      pos += e.size;
    }
    NoteEntryFaults(file, e);
    file.entries.push_back(std::move(e));
  }
  fs.Close(handle);
  return file;
}

InspectedSet InspectDiskSet(const std::string& dir) {
  InspectedSet set;
  for (int n = 1; n <= kDiskSetFileCount; ++n) {
    InspectedFile& file = set.files[n - 1];
    file = InspectDiskSetFile(dir, n);
    // Faults gather file by file, in order 1 to 3, before any version mismatch.
    set.faults.insert(set.faults.end(), file.faults.begin(), file.faults.end());
  }
  const InspectedFile& first = set.files[0];
  // Without DISK1.EXE's volume there is no version to compare with. A file without its own volume
  // is skipped likewise.
  if (first.has_volume) {
    for (int n = 2; n <= kDiskSetFileCount; ++n) {
      const InspectedFile& file = set.files[n - 1];
      if (!file.has_volume) continue;
      // Compared as the start-up check does, against the version DISK1.EXE gives.
      if (!file.volume.VersionEquals(first.volume.version())) {
        set.faults.push_back(file.path + ": version \"" + file.volume.version() + "\" (length " +
                             std::to_string(file.volume.version_length()) +
                             ") differs from DISK1.EXE's \"" + first.volume.version() + "\"");
      }
    }
  }
  return set;
}

}  // namespace diskset
