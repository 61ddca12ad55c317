#include "diskset/dos_date.h"

#include <algorithm>

namespace diskset {

std::int32_t EncodeDosDate(const DosDateParts& p) {
  DosDateParts c = p;
  if (c.year < 1980) c = DosDateParts{};
  if (c.year > 2107) c = DosDateParts{2107, 12, 31, 23, 59, 58};
  const std::uint32_t date = static_cast<std::uint32_t>(c.year - 1980) << 9 |
                             static_cast<std::uint32_t>(c.month & 0xF) << 5 |
                             static_cast<std::uint32_t>(c.day & 0x1F);
  const std::uint32_t time = static_cast<std::uint32_t>(c.hour & 0x1F) << 11 |
                             static_cast<std::uint32_t>(c.minute & 0x3F) << 5 |
                             static_cast<std::uint32_t>((c.second / 2) & 0x1F);
  return static_cast<std::int32_t>(date << 16 | time);
}

DosDateParts DecodeDosDate(std::int32_t value) { return platform::UnpackDosDateTime(value); }

std::int32_t DosDateFromTm(const std::tm& tm) {
  return EncodeDosDate(DosDateParts{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                    tm.tm_min, std::min(tm.tm_sec, 59)});
}

}  // namespace diskset
