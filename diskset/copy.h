// The chunked file copy through which every file of the setup is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace diskset {

// Result codes of CopyFilePart.
inline constexpr int kCopyOk = 0;            // complete, or source and dest are one file
inline constexpr int kCopyNoSource = 1;      // source missing, its attributes unreadable,
                                             // or it cannot be opened
inline constexpr int kCopyCancelled = 1;     // CancelRequested found set after a chunk
inline constexpr int kCopyCannotCreate = 2;  // dest cannot be created
inline constexpr int kCopyReadError = 3;     // a read from source failed
inline constexpr int kCopyWriteError = 4;    // a write to dest failed or fell short
inline constexpr int kCopyNoDate = 5;        // date -1, or date 0 and source's date unreadable

// The copy's one buffer, and the step between two runs of the pending messages.
inline constexpr int kCopyChunk = 4096;

// How a size of 0 is read.
enum class SizeRule {
  kZeroMeansWhole,  // 0 or less: the whole of the source
  kExact,           // exactly `size` bytes (0 or more): an empty entry gives an empty file
};

// Copies `size` bytes of `source` from `offset` (0 or less: the start) into `dest`, replacing
// any file of that name, in chunks of kCopyChunk bytes; after each chunk the pending window
// messages run and CancelRequested is tested. A size of 0 or less copies the whole source. A
// read shorter than a chunk ends the copy as complete. The dest then gets `date` (an MS-DOS
// date and time; 0: the source's; -1: none, result 5) and the source's attributes.
//
// Returns one of the codes above. Shows no message. On a failure once dest was created, dest
// is deleted. Any non-zero result sets CancelRequested, except a missing source or unreadable
// attributes (nothing is touched then). Source and dest naming one file give 0 and change
// nothing. A source of 2 GiB or more copied whole gives 1 (it cannot be counted in 32 bits).
int CopyFilePart(const std::string& source, const std::string& dest, std::int32_t offset,
                 std::int32_t size, std::int32_t date);

// CopyFilePart with the size read by `rule`.
int CopyFileRange(const std::string& source, const std::string& dest, std::int32_t offset,
                  std::int32_t size, std::int32_t date, SizeRule rule);

// A copy that failed and so set CancelRequested: its result code and its two paths.
struct CopyFailure {
  int result = kCopyOk;
  std::string source;
  std::string dest;
  std::int32_t date = 0;  // the date the copy was given; 0: the source's own
};

// The first copy failure that set CancelRequested, or nothing. A copy stopped by Cancel is
// never recorded here (CancelRequested was set by the user), and neither is a failure that
// came after the flag was already set.
const std::optional<CopyFailure>& LastCopyFailure();
// Forgets the recorded failure (ResetState does this).
void ClearLastCopyFailure();
// A disk-set file that could not be read where the extraction needed its next header: sets
// CancelRequested, so that nothing further is copied or started, and records it as a failed
// read of `source` (result kCopyReadError, no destination), under the same rules as a copy.
void RecordUnreadableSource(const std::string& source);

// A short English text for a result code ("the destination cannot be created", ...).
std::string_view CopyResultText(int result);

}  // namespace diskset
