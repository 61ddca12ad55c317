// The floppy image service beyond the shared contract (file_system_test.cpp): the FAT12 layout
// it writes, names, damaged and foreign images, and the real tools' view of its images.
#include "platform/files/floppy_image.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FloppyImageTest, BlankImageIsAStandardDiskette) {
  const std::string image = BlankFloppyImage();
  ASSERT_EQ(static_cast<std::int64_t>(image.size()), kFloppyImageBytes);
  EXPECT_EQ(static_cast<unsigned char>(image[510]), 0x55);
  EXPECT_EQ(static_cast<unsigned char>(image[511]), 0xAA);
}

}  // namespace
}  // namespace platform
