/*
 * Packs broken-down dates into entry-header DOS dates, pinning years outside the format's range to
 * its first or last moment.
 */
#include "diskset/dos_date.h"

#include <algorithm>

namespace diskset {

std::int32_t EncodeDosDate(const platform::DosDateFields& fields) {
  if (fields.year < platform::kFirstDosYear) return platform::PackDosDateTime({});
  if (fields.year > platform::kLastDosYear) {
    return platform::PackDosDateTime({platform::kLastDosYear, 12, 31, 23, 59, 58});
  }
  return platform::PackDosDateTime(fields);
}

std::int32_t DosDateFromTm(const std::tm& tm) {
  // tm_sec can be 60 on a leap second; it is held at 59.
  return EncodeDosDate(platform::DosDateFields{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                               tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)});
}

}  // namespace diskset
