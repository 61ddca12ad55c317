// The MS-DOS date layout: PackDosDateTime against hand-computed values, its rule for years the
// format cannot hold, and the round trip through UnpackDosDateTime and SplitDosDateTime.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/files/file_system.h"

namespace platform {
namespace {

std::string Text(const DosDateFields& f) {
  return std::to_string(f.year) + "-" + std::to_string(f.month) + "-" + std::to_string(f.day) +
         " " + std::to_string(f.hour) + ":" + std::to_string(f.minute) + ":" +
         std::to_string(f.second);
}

TEST(DosDateTimeTest, PacksTheLayoutAndHasNoDateOutsideItsYears) {
  static const struct {
    DosDateFields fields;
    std::uint32_t packed;  // kNoDate as unsigned for years the format cannot hold
  } kCases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x00210000u},       // the first moment
      {{2107, 12, 31, 23, 59, 58}, 0xff9fbf7du},  // the last moment
      {{2001, 6, 15, 12, 0, 0}, 0x2acf6000u},
      {{1999, 12, 31, 23, 59, 59}, 0x279fbf7du},  // an odd second rounds down
      {{1996, 2, 29, 1, 2, 4}, 0x205d0842u},
      {{1979, 12, 31, 23, 59, 58}, 0xffffffffu},  // the year before the first
      {{1970, 1, 1, 0, 0, 0}, 0xffffffffu},
      {{2108, 1, 1, 0, 0, 0}, 0xffffffffu},  // the year after the last
      {{-5, 1, 1, 0, 0, 0}, 0xffffffffu},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Text(c.fields));
    const DosDateTime packed = PackDosDateTime(c.fields);
    EXPECT_EQ(static_cast<std::uint32_t>(packed), c.packed);
    if (packed == kNoDate) continue;
    const std::optional<DosDateFields> back = SplitDosDateTime(packed);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(Text(*back), Text(UnpackDosDateTime(packed)));
    DosDateFields even = c.fields;
    even.second -= even.second % 2;
    EXPECT_EQ(Text(*back), Text(even));
  }
}

}  // namespace
}  // namespace platform
