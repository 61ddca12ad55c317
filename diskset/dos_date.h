// The MS-DOS date and time format, in which file dates travel through the setup.
//
// Date in the high 16 bits (bits 9-15: year - 1980, 5-8: month, 0-4: day), time in the low 16
// (bits 11-15: hours, 5-10: minutes, 0-4: seconds / 2), local time. 0 stands for "no date" in
// an entry header and -1 for "no valid date" (platform::kNoDate).
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/files/file_system.h"

namespace diskset {

// Year 1980 to 2107, month 1 to 12, day 1 to 31, hour, minute, second in two-second steps.
using DosDateParts = platform::DosDateFields;

// Packs `parts`; a year outside 1980 to 2107 is held at the nearest end of that range.
std::int32_t EncodeDosDate(const DosDateParts& parts);
DosDateParts DecodeDosDate(std::int32_t date);

// The date of a broken-down local time (std::localtime's result).
std::int32_t DosDateFromTm(const std::tm& tm);

}  // namespace diskset
