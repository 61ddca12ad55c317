// The layout of the floppies of a disk set, written once for the wizard's floppy writer and
// for the disk-set tool's images.
//
// A full installation disk n holds, in its root and in this order, the marker file "DISKn"
// (a copy of a local marker file: the first four characters of the set's version) and one
// file per entry of disk-set file n. An update disk n holds one file: DISK1.EXE as
// INSTALL.EXE, DISK2.BIN or DISK3.BIN as it is.
#pragma once

#include <string>

namespace diskset {

enum class FloppyKind { kFull, kUpdate };

// The length of a marker file.
inline constexpr int kDiskMarkerLength = 4;

// Writes a marker file at `path`: the first four characters of SetVersion, zero bytes in
// place of missing ones. An existing file of that name is deleted first. Nothing is examined
// or reported: when the file cannot be written, the floppies get whatever it holds, or no
// marker when there is none.
void WriteDiskMarker(const std::string& path);

// The name of update disk n's one file on the floppy: "INSTALL.EXE", "DISK2.BIN", "DISK3.BIN".
std::string UpdateFloppyName(int n);

// Writes disk n (1 to 3) of the disk set in SourceDir into `root`, a folder ending in a
// backslash ("A:\"), through the chunked copy and the extraction: a full disk copies
// `marker_path` as root + "DISKn" (with no status line) and extracts disk-set file n; an update
// disk copies its file with the status line "Copying " + its name on the floppy, cleared
// afterwards. Nothing is reported: a failed copy sets CancelRequested and is recorded
// (LastCopyFailure), except a missing marker file, which only leaves the marker out.
void WriteFloppy(int n, FloppyKind kind, const std::string& marker_path, const std::string& root);

}  // namespace diskset
