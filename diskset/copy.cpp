#include "diskset/copy.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>

#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"
#include "platform/widgets/ui.h"

namespace diskset {
namespace {

std::optional<CopyFailure> last_failure;

// The attributes a copy passes on; the folder and reparse-point bits are the file's own.
constexpr int kSettableAttributes = platform::kAttrReadOnly | platform::kAttrHidden |
                                    platform::kAttrSystem | platform::kAttrArchive;

// Copies `count` bytes from the open `src` to the open `dst`, chunk by chunk. Returns kCopyOk
// when complete or a failure code.
int CopyChunks(platform::FileSystem& fs, int src, int dst, std::int32_t count) {
  std::array<char, kCopyChunk> buffer;
  std::int32_t done = 0;
  for (;;) {
    const int n = std::min<std::int32_t>(count - done, kCopyChunk);
    const int r = fs.Read(src, buffer.data(), n);
    if (r < 0) return kCopyReadError;
    if (fs.Write(dst, buffer.data(), r) != r) return kCopyWriteError;
    done += r;
    platform::App().ProcessMessages();
    if (CancelRequested) return kCopyCancelled;
    if (r < kCopyChunk || done >= count) return kCopyOk;
  }
}

// Whether the last name of `path` holds a wildcard: such a name names no file, though a
// listing would match it.
bool HasWildcard(const std::string& path) {
  return path.find_first_of("*?", path.find_last_of("\\/:") + 1) != std::string::npos;
}

// Looks `source` up in its folder with every attribute, to tell a source that is not there
// from one that is there but cannot be opened.
bool SourceIsThere(platform::FileSystem& fs, const std::string& source) {
  if (HasWildcard(source)) return false;
  platform::SearchRec rec;
  const bool found = fs.FindFirst(source, platform::kAttrAnyFile, rec) == 0;
  fs.FindClose(rec);
  return found;
}

// Ends a failed copy: CancelRequested set, the first failure kept for the report.
int Failed(int result, const std::string& source, const std::string& dest, std::int32_t date) {
  if (!CancelRequested && !last_failure) last_failure = CopyFailure{result, source, dest, date};
  CancelRequested = true;
  return result;
}

}  // namespace

int CopyFilePart(const std::string& source, const std::string& dest, std::int32_t offset,
                 std::int32_t size, std::int32_t date) {
  return CopyFileRange(source, dest, offset, size, date, SizeRule::kZeroMeansWhole);
}

// The source is opened first, and its size and attributes come from the open handle; the
// look-ups by name run only where they tell something: the same-file test when the source
// cannot be read or the destination's name is taken, the search for the source when it cannot
// be opened (not there: result 1 with CancelRequested untouched; there: a failure).
int CopyFileRange(const std::string& source, const std::string& dest, std::int32_t offset,
                  std::int32_t size, std::int32_t date, SizeRule rule) {
  platform::FileSystem& fs = platform::Files();
  const bool whole = rule == SizeRule::kZeroMeansWhole && size <= 0;

  int src = HasWildcard(source) ? -1 : fs.OpenRead(source);
  int attr = -1;
  std::int64_t source_size = 0;
  if (src >= 0) {
    attr = fs.GetFileAttr(src);
    if (whole) source_size = fs.GetFileSize(src);
    if (attr < 0 || source_size < 0) {
      // Its attributes or size cannot be read: as a source not found.
      fs.Close(src);
      return platform::SameFile(source, dest) ? kCopyOk : kCopyNoSource;
    }
  } else {
    if (platform::SameFile(source, dest)) return kCopyOk;
    if (!SourceIsThere(fs, source)) return kCopyNoSource;
    return Failed(kCopyNoSource, source, dest, date);
  }
  if (whole && source_size > std::numeric_limits<std::int32_t>::max()) {
    fs.Close(src);
    if (platform::SameFile(source, dest)) return kCopyOk;
    return Failed(kCopyNoSource, source, dest, date);
  }
  const std::int32_t count =
      whole ? static_cast<std::int32_t>(source_size) : std::max<std::int32_t>(size, 0);

  if (offset > 0) fs.Seek(src, offset);
  // A name that is free cannot be the source; only a taken one needs the same-file test
  // before Create empties it.
  int dst = fs.CreateNew(dest);
  if (dst == platform::kNameTaken) {
    if (platform::SameFile(source, dest)) {
      fs.Close(src);
      return kCopyOk;
    }
    dst = fs.Create(dest);
  }
  int result = dst < 0 ? kCopyCannotCreate : CopyChunks(fs, src, dst, count);
  if (result == kCopyOk) {
    const std::int32_t d = date != 0 ? date : fs.GetFileDate(src);
    if (d == platform::kNoDate) {
      result = kCopyNoDate;
    } else {
      fs.SetFileDate(dst, d);
      // A file Create made carries the archive bit alone: only other attributes are set.
      if ((attr & kSettableAttributes) != platform::kAttrArchive) fs.SetAttr(dest, attr);
    }
  }

  fs.Close(src);
  if (dst >= 0) {
    fs.Close(dst);
    if (result != kCopyOk) fs.DeleteFile(dest);
  }
  return result == kCopyOk ? kCopyOk : Failed(result, source, dest, date);
}

const std::optional<CopyFailure>& LastCopyFailure() { return last_failure; }

void RecordUnreadableSource(const std::string& source) {
  if (!CancelRequested && !last_failure) {
    last_failure = CopyFailure{kCopyReadError, source, std::string(), 0};
  }
  CancelRequested = true;
}

void ClearLastCopyFailure() { last_failure.reset(); }

std::string_view CopyResultText(int result) {
  switch (result) {
    case kCopyOk:
      return "copied";
    case kCopyNoSource:
      return "the source cannot be found or opened";
    case kCopyCannotCreate:
      return "the destination cannot be created";
    case kCopyReadError:
      return "a read from the source failed";
    case kCopyWriteError:
      return "a write to the destination failed (is the disk full?)";
    case kCopyNoDate:
      return "there is no valid date for the destination";
    default:
      return "unknown failure";
  }
}

}  // namespace diskset
