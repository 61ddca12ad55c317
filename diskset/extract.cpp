#include "diskset/extract.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <utility>

#include "diskset/archive.h"
#include "diskset/copy.h"
#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/widgets/ui.h"

namespace diskset {
namespace {

StatusLineHook status_line_hook;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// True when a folder part of `name` is a link in `dest_dir`: the entry's file would land
// wherever that link leads, outside the folder.
bool GoesThroughLink(const std::string& dest_dir, std::string_view name) {
  for (std::size_t end = name.find_first_of("\\/"); end != std::string_view::npos;
       end = name.find_first_of("\\/", end + 1)) {
    const int attr = platform::Files().GetAttr(dest_dir + std::string(name.substr(0, end)));
    if (attr >= 0 && (attr & platform::kAttrReparsePoint) != 0) return true;
  }
  return false;
}

// Shows the entry in the status line, copies it, and clears the line again. An entry whose
// name goes through a link in the destination is passed over, as one that leaves it.
void CopyEntry(const std::string& name, const std::string& dest_dir, std::int32_t offset,
               std::int32_t size, std::int32_t date, SizeRule rule) {
  if (GoesThroughLink(dest_dir, name)) return;
  ShowCopying(name);
  CopyFileRange(ArchivePath, dest_dir + name, offset, size, date, rule);
  ShowCopying(std::string());
}

// ArchivePos is a signed 32-bit offset. Where the stream would go on past its largest value,
// a disk-set file that ends by then has simply ended; one that goes on holds entries out of
// reach, and counts as unreadable.
enum class Reach { kInReach, kEnded, kOutOfReach };

Reach ReachOf(std::int64_t pos) {
  if (pos <= std::numeric_limits<std::int32_t>::max()) return Reach::kInReach;
  platform::FileSystem& fs = platform::Files();
  platform::SearchRec rec;
  const bool found = fs.FindFirst(ArchivePath, platform::kAttrAnyFile, rec) == 0;
  const std::int64_t file_size = rec.size;
  fs.FindClose(rec);
  if (found && file_size <= std::numeric_limits<std::int32_t>::max()) return Reach::kEnded;
  return Reach::kOutOfReach;
}

// Ends the stream at `pos` when it lies out of reach: true when the stream goes on.
bool GoesOn(std::int64_t pos) {
  switch (ReachOf(pos)) {
    case Reach::kInReach:
      return true;
    case Reach::kEnded:
      return false;
    case Reach::kOutOfReach:
      RecordUnreadableSource(ArchivePath);
      return false;
  }
  return false;
}

}  // namespace

bool IsDeviceName(std::string_view part) {
  std::string_view base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view device : kPlain) {
    if (EqualsIgnoringCase(base, device)) return true;
  }
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    const std::string_view stem = base.substr(0, 3);
    return EqualsIgnoringCase(stem, "COM") || EqualsIgnoringCase(stem, "LPT");
  }
  return false;
}

bool WouldLeaveFolder(std::string_view name) {
  if (!name.empty() && (name.front() == '\\' || name.front() == '/')) return true;
  // A NUL cuts the name short on the host, past every check made on the whole name.
  if (name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return true;
  }
  for (std::size_t start = 0;;) {
    const std::size_t end = name.find_first_of("\\/", start);
    const std::string_view part = name.substr(start, end - start);
    if (part == ".." || IsDeviceName(part)) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

void SetStatusLineHook(StatusLineHook hook) { status_line_hook = std::move(hook); }

void ShowCopying(const std::string& name) {
  if (status_line_hook) status_line_hook(name.empty() ? std::string() : "Copying " + name);
  platform::App().ProcessMessages();
}

void ExtractEntries(const std::string& dest_dir) {
  // Every header read lies strictly after the one before, so no entry is written twice.
  std::int64_t previous_header = -1;
  while (!CancelRequested) {
    const std::int32_t header_at = ArchivePos;
    if (header_at <= previous_header) {
      RecordUnreadableSource(ArchivePath);
      return;
    }
    previous_header = header_at;
    ReadEntryHeader(EntryHeader);
    if (ReadCount < kHeaderLength) {
      // The end of the stream, or a disk-set file that can no longer be opened or read: the
      // entries after this point are missing, so nothing may go on as if all were copied.
      if (ReadCount < 0) RecordUnreadableSource(ArchivePath);
      return;
    }
    const std::int32_t size = EntryHeader.size();
    // A negative size would move the reading backwards; the stream ends there.
    if (size < 0) return;
    const std::int64_t data_at = std::int64_t{header_at} + kHeaderLength;
    if (!GoesOn(data_at)) return;
    const std::string name = EntryHeader.name();
    if (!WouldLeaveFolder(name)) {
      CopyEntry(name, dest_dir, static_cast<std::int32_t>(data_at), size, EntryHeader.date(),
                SizeRule::kExact);
    }
    if (!GoesOn(data_at + size)) return;
    ArchivePos = static_cast<std::int32_t>(data_at + size);
  }
}

void ExtractArchive(int n, const std::string& dest_dir) {
  if (n == 1) {
    if (!LocateFirstEntry()) return;
    if (CancelRequested) return;
    ReadEntryHeader(EntryHeader);
    if (ReadCount < kHeaderLength) {
      if (ReadCount < 0) RecordUnreadableSource(ArchivePath);
      return;
    }
    const std::string name = EntryHeader.name();
    // The head entry's data are the first bytes of DISK1.EXE, whatever its size says; a size
    // of 0 or less copies the whole file. ArchivePos stays at the next header.
    if (!WouldLeaveFolder(name)) {
      CopyEntry(name, dest_dir, 0, EntryHeader.size(), EntryHeader.date(),
                SizeRule::kZeroMeansWhole);
    }
    ExtractEntries(dest_dir);
  } else if (n == 2 || n == 3) {
    ArchivePath = SourceDir + DiskSetFileName(n);
    if (!platform::Files().FileExists(ArchivePath)) return;
    ArchivePos = 0;
    ReadEntryHeader(EntryHeader);  // the volume header, not looked at
    ExtractEntries(dest_dir);
  }
}

}  // namespace diskset
