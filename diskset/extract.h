// Extraction of disk-set files into a folder, and the "Copying " status line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace diskset {

// Writes every entry of disk-set file n (1 to 3) from SourceDir into `dest_dir` (a folder
// ending in a backslash), each under its own name, in the order of the stream. For set 1 the
// marker scan runs again (SetVersion is read again) and the head entry is written from the
// first bytes of DISK1.EXE. A missing file, a DISK1.EXE without a stream, or any other n
// writes nothing. Nothing is reported: a failed copy, or a header that cannot be read, sets
// CancelRequested and is recorded (LastCopyFailure), and once that flag is set no further
// entry is started, in this call or a later one.
void ExtractArchive(int n, const std::string& dest_dir);

// Writes the entries from the header at ArchivePos of ArchivePath on, until the stream ends
// or CancelRequested is set. The stream ends at the end of the file, at a piece shorter than
// a header (1 to 30 bytes) and at a header with a negative size; nothing is written for any
// of these. A header that cannot be read because the file can no longer be opened or read
// ends it too, as a failure: RecordUnreadableSource sets CancelRequested and records it.
// ArchivePos is a 32-bit offset: a stream whose next data or header would lie past 2^31 - 1
// ends there, normally when the file ends by then, else as such a failure; every header read
// lies strictly after the one before, so no entry is written twice.
// Entries named by WouldLeaveFolder are passed over.
void ExtractEntries(const std::string& dest_dir);

// Receives the text of the status line: "Copying <name>", or "" to clear it.
using StatusLineHook = std::function<void(const std::string& text)>;
// Installs the hook that shows the status line (the wizard's sets Label1); nullptr removes it.
void SetStatusLineHook(StatusLineHook hook);

// Shows "Copying " + name through the status-line hook (an empty name clears the line), then
// lets the pending window messages run. Without a hook it only lets them run.
void ShowCopying(const std::string& name);

// True for an entry name that must not be written into the destination folder: it begins
// with a backslash or a slash, holds a colon or a NUL character, has ".." as one of its parts
// between separators, or has a part that is a DOS device name (IsDeviceName).
bool WouldLeaveFolder(std::string_view name);

// True when `part` names a DOS device: CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in
// any case, with or without an extension, with trailing spaces before the extension ignored
// ("nul", "CON.TXT", "Lpt1 .dat"). Writing to such a name on Windows writes into the device.
bool IsDeviceName(std::string_view part);

}  // namespace diskset
