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

// What the look-up of the source in its folder tells: its size and its attributes.
struct SourceEntry {
  std::int64_t size = 0;
  int attr = 0;
};

// Looks `source` up in its folder with every attribute (one listing, which gives the size and
// the attributes at once). A name with a wildcard names no file, though a listing would match
// it. Where the folder holds the name in several spellings, the entry spelled as asked wins,
// else the first in the listing's order, as a look-up by name finds them.
std::optional<SourceEntry> LookUpSource(platform::FileSystem& fs, const std::string& source) {
  const std::size_t name_start = source.find_last_of("\\/:") + 1;
  const std::string_view name = std::string_view(source).substr(name_start);
  if (name.find_first_of("*?") != std::string_view::npos) return std::nullopt;
  platform::SearchRec rec;
  std::optional<SourceEntry> entry;
  for (int more = fs.FindFirst(source, platform::kAttrAnyFile, rec); more == 0;
       more = fs.FindNext(rec)) {
    if (!entry.has_value() || rec.name == name) entry = SourceEntry{rec.size, rec.attr};
    if (rec.name == name) break;
  }
  fs.FindClose(rec);
  return entry;
}

}  // namespace

int CopyFilePart(const std::string& source, const std::string& dest, std::int32_t offset,
                 std::int32_t size, std::int32_t date) {
  return CopyFileRange(source, dest, offset, size, date, SizeRule::kZeroMeansWhole);
}

int CopyFileRange(const std::string& source, const std::string& dest, std::int32_t offset,
                  std::int32_t size, std::int32_t date, SizeRule rule) {
  if (platform::SameFile(source, dest)) return kCopyOk;

  platform::FileSystem& fs = platform::Files();
  const std::optional<SourceEntry> entry = LookUpSource(fs, source);
  if (!entry.has_value()) return kCopyNoSource;
  const std::int64_t source_size = entry->size;
  const int attr = entry->attr;

  const bool whole = rule == SizeRule::kZeroMeansWhole && size <= 0;
  const std::int32_t count = whole ? static_cast<std::int32_t>(std::min<std::int64_t>(
                                         source_size, std::numeric_limits<std::int32_t>::max()))
                                   : std::max<std::int32_t>(size, 0);

  int result = kCopyOk;
  int src = -1;
  int dst = -1;
  if (whole && source_size > std::numeric_limits<std::int32_t>::max()) {
    result = kCopyNoSource;
  } else if ((src = fs.OpenRead(source)) < 0) {
    result = kCopyNoSource;
  } else {
    if (offset > 0) fs.Seek(src, offset);
    dst = fs.Create(dest);
    result = dst < 0 ? kCopyCannotCreate : CopyChunks(fs, src, dst, count);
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
  }

  if (src >= 0) fs.Close(src);
  if (dst >= 0) {
    fs.Close(dst);
    if (result != kCopyOk) fs.DeleteFile(dest);
  }
  if (result != kCopyOk) {
    if (!CancelRequested && !last_failure) last_failure = CopyFailure{result, source, dest, date};
    CancelRequested = true;
  }
  return result;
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
