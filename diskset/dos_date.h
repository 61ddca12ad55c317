// File dates in the disk set: entry headers carry MS-DOS dates (platform::PackDosDateTime's
// layout, local time), where 0 stands for "no date" and -1 for "no valid date"
// (platform::kNoDate).
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/files/file_system.h"

namespace diskset {

// The date an entry header carries for `fields`. A header always gets a date: a year before
// platform::kFirstDosYear gives the format's first moment (1 January 1980, 00:00:00), a year
// after platform::kLastDosYear its last (31 December 2107, 23:59:58); within the range this is
// platform::PackDosDateTime.
std::int32_t EncodeDosDate(const platform::DosDateFields& fields);

// The date of a broken-down local time (std::localtime's result).
std::int32_t DosDateFromTm(const std::tm& tm);

}  // namespace diskset
