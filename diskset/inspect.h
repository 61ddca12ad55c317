// A look at a disk set without extracting it: what the extraction would read, and what is
// wrong with it. Reads through platform::Files() and leaves the reading state alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "diskset/archive.h"

namespace diskset {

struct InspectedEntry {
  std::string name;     // as the extraction reads it: at most 12 characters
  int name_length = 0;  // the length byte
  std::int32_t size = 0;
  std::int32_t date = 0;
  std::int64_t header_offset = 0;
  std::int64_t data_offset = 0;    // 0 for the head entry of DISK1.EXE
  std::int64_t bytes_present = 0;  // data bytes the file holds: fewer than size at its end
  bool head = false;               // the head entry of DISK1.EXE
  bool passed_over = false;        // WouldLeaveFolder(name): the extraction writes nothing
};

struct InspectedFile {
  int n = 0;  // 1 to 3
  std::string path;
  bool exists = false;
  std::int64_t file_size = 0;
  std::int64_t marker_offset = -1;  // DISK1.EXE: where the marker starts, -1 when none
  bool has_volume = false;          // a whole volume header was read
  ArchiveHeader volume;
  std::vector<InspectedEntry> entries;
  std::vector<std::string> faults;  // one line each, naming the file
};

// Where a file's stream starts: after the marker (DISK1.EXE, whose head entry's data are the
// file's first bytes), or at the start of the file (DISK2.BIN, DISK3.BIN).
enum class StreamStart { kAfterMarker, kAtStart };

// Walks the disk-set file `path` as the extraction would, and notes each fault as below.
InspectedFile InspectStreamFile(const std::string& path, StreamStart start);

// Walks disk-set file n of `dir` (a folder ending in a backslash) as the extraction would, and
// notes each fault: a missing file, no marker, a file ending inside a header, a trailing piece
// of 1 to 30 bytes, a negative size, an entry running past the end of the file, a name length
// above 12, an empty name, and a name the extraction passes over.
InspectedFile InspectDiskSetFile(const std::string& dir, int n);

// All three files, plus a version in DISK2.BIN or DISK3.BIN that differs from DISK1.EXE's.
struct InspectedSet {
  std::array<InspectedFile, 3> files;
  std::vector<std::string> faults;  // every file's faults, then the version mismatches
};
InspectedSet InspectDiskSet(const std::string& dir);

}  // namespace diskset
