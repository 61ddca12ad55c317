// The state shared by the disk-set reader, the copy and the extraction, and read by the wizard.
//
// Plain module-level variables, as the wizard's code expects; everything runs on the one GUI
// thread. ResetState() puts them back to their values at program start (tests).
#pragma once

#include <cstdint>
#include <string>

#include "diskset/archive.h"

namespace diskset {

// The folder of the disk set, ending in a backslash ("E:\WIZ\").
inline std::string SourceDir;
// The set's version from DISK1.EXE's volume header: at most 8 characters, empty at start.
inline std::string SetVersion;
// The one stop signal: set by Cancel and by a failed copy, never cleared once set.
inline bool CancelRequested = false;

// Reading state: the disk-set file being read, the offset of the next read in it, the header
// last read by LocateFirstEntry or the extraction, and the byte count of the last read (-1
// when the read failed or the file could not be opened).
inline std::string ArchivePath;
inline std::int32_t ArchivePos = 0;
inline ArchiveHeader EntryHeader;
inline std::int32_t ReadCount = 0;

// The disk-set file table, numbered 1 to 3.
inline constexpr int kDiskSetFileCount = 3;
inline constexpr const char* kDiskSetFiles[kDiskSetFileCount] = {"DISK1.EXE", "DISK2.BIN",
                                                                 "DISK3.BIN"};
// The name of disk-set file n (1 to 3), or "" for any other n.
std::string DiskSetFileName(int n);

// Puts every variable above back to its value at program start and forgets the last copy
// failure (diskset/copy.h). The status-line hook (diskset/extract.h) is left alone: whoever
// installs one removes it.
void ResetState();

}  // namespace diskset
