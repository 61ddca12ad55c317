// The checks both extraction fuzz targets make after a run, whatever file service it ran on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "diskset/archive.h"
#include "diskset/copy.h"
#include "diskset/state.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

// Files opened for reading beyond two per 31 bytes of input: the marker scan, the volume
// header, the head entry's header and copy, and the read that finds the end.
inline constexpr std::int64_t kFixedOpens = 6;

// The reading went forward: every header read and every copy opens the disk-set file once,
// and each entry takes at least a header's 31 bytes of the input.
inline void CheckReadingWentForward(std::int64_t open_reads, std::size_t input_bytes) {
  const std::int64_t max_opens =
      2 * static_cast<std::int64_t>(input_bytes / diskset::kHeaderLength) + kFixedOpens;
  if (open_reads > max_opens) {
    Fail("the extraction opened the disk-set file " + std::to_string(open_reads) + " times for " +
         std::to_string(input_bytes) + " bytes");
  }
}

// A copy that failed did so for a reason the input can give: an entry name that cannot be
// created (result 2) or an entry date of -1 (result 5).
inline void CheckCopyFailureReason() {
  if (!diskset::CancelRequested) return;
  const auto& failure = diskset::LastCopyFailure();
  if (!failure.has_value() ||
      (failure->result != diskset::kCopyCannotCreate && failure->result != diskset::kCopyNoDate)) {
    Fail("a copy failed for a reason the input cannot give: " +
         std::string(failure ? diskset::CopyResultText(failure->result) : "none"));
  }
}

}  // namespace fuzz
