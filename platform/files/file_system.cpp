/*
 * Keeps the file service in use, which is NativeFiles() until SetFiles() installs another, and
 * converts MS-DOS date/time values to and from their fields. Packing cuts each field to its bits,
 * unpacking reads them back as they lie, and splitting also rejects values that name no real
 * moment.
 */
#include "platform/files/file_system.h"

#include <array>

namespace platform {
namespace {

FileSystem* installed = nullptr;  // a test's service, or nullptr for the platform's own

}  // namespace

FileSystem& Files() { return installed != nullptr ? *installed : NativeFiles(); }

FileSystem* SetFiles(FileSystem* fs) {
  // Read before the swap, so with nothing installed the caller gets NativeFiles() back, never
  // nullptr.
  FileSystem* before = &Files();
  installed = fs;
  return before;
}

// Date in the high 16 bits (9-15: year - 1980, 5-8: month, 0-4: day), time in the low 16
// (11-15: hour, 5-10: minute, 0-4: second / 2).
DosDateTime PackDosDateTime(const DosDateFields& f) {
  if (f.year < kFirstDosYear || f.year > kLastDosYear) return kNoDate;
  // 15 March 2024 10:30:45 gives date 44<<9 | 3<<5 | 15 = 22639 and time 10<<11 | 30<<5 | 22 =
  // 21462; the odd second is lost.
  const std::uint32_t date = static_cast<std::uint32_t>(f.year - kFirstDosYear) << 9 |
                             (static_cast<std::uint32_t>(f.month) & 0x0F) << 5 |
                             (static_cast<std::uint32_t>(f.day) & 0x1F);
  const std::uint32_t time = (static_cast<std::uint32_t>(f.hour) & 0x1F) << 11 |
                             (static_cast<std::uint32_t>(f.minute) & 0x3F) << 5 |
                             (static_cast<std::uint32_t>(f.second / 2) & 0x1F);
  return static_cast<DosDateTime>(date << 16 | time);
}

DosDateFields UnpackDosDateTime(DosDateTime value) {
  const auto bits = static_cast<std::uint32_t>(value);
  const std::uint32_t date = bits >> 16;
  const std::uint32_t time = bits & 0xFFFF;
  DosDateFields f;
  f.year = kFirstDosYear + static_cast<int>(date >> 9);
  f.month = static_cast<int>((date >> 5) & 0x0F);
  f.day = static_cast<int>(date & 0x1F);
  f.hour = static_cast<int>(time >> 11);
  f.minute = static_cast<int>((time >> 5) & 0x3F);
  f.second = static_cast<int>(time & 0x1F) * 2;
  return f;
}

std::optional<DosDateFields> SplitDosDateTime(DosDateTime value) {
  const DosDateFields f = UnpackDosDateTime(value);
  // The year needs no check here: its seven bits always give 1980 to 2107.
  if (f.month < 1 || f.month > 12 || f.hour > 23 || f.minute > 59 || f.second > 59) {
    return std::nullopt;
  }
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2100 is no leap year, so its 29 February is refused.
  const bool leap = (f.year % 4 == 0 && f.year % 100 != 0) || f.year % 400 == 0;
  const int days = f.month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(f.month - 1)];
  if (f.day < 1 || f.day > days) return std::nullopt;
  return f;
}

}  // namespace platform
