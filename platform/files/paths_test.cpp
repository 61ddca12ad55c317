#include "platform/files/paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/files/file_system.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

TEST(PathsTest, AddBackslash) {
  static const struct {
    const char* path;
    const char* result;
  } cases[] = {
      {"", ""},
      {"C:", "C:\\"},
      {"a:", "a:\\"},
      {"X", "X"},
      {"AB", "AB"},
      {"\\", "\\"},
      {"C:\\", "C:\\"},
      {"ABC", "ABC\\"},
      {"C:\\WIZ", "C:\\WIZ\\"},
      {"C:\\WIZ\\", "C:\\WIZ\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddBackslash(c.path), c.result) << c.path;
}

TEST(PathsTest, NormalizeDir) {
  static const struct {
    const char* path;
    const char* result;
  } cases[] = {
      {"", ""},
      {"C", "C:\\"},  // a drive letter
      {"a", "a:\\"},
      {"\\", "\\"},  // a lone backslash is no drive letter
      {"A:", "A:\\"},
      {"B:", "B:\\"},
      {"C:", "C:\\"},
      {"C:\\", "C:\\"},
      {"AB", "AB"},  // shorter than 3: unchanged
      {"C:\\WIZ", "C:\\WIZ\\"},
      {"C:\\TABRIVAN\\", "C:\\TABRIVAN\\"},
      {"SUB", "SUB\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeDir(c.path), c.result) << c.path;
}

TEST(PathsTest, JustPathname) {
  static const struct {
    const char* path;
    const char* result;
  } cases[] = {
      {"C:\\TABRIVAN\\", "C:\\TABRIVAN"},
      {"A:\\SUB", "A:\\"},
      {"A:\\SUB\\", "A:\\SUB"},
      {"C:\\WIZ\\SETUP.EXE", "C:\\WIZ"},
      {"C:\\SETUP.EXE", "C:\\"},
      {"C:SETUP.EXE", "C:"},
      {"C:", "C:"},
      {"C:\\", "C:\\"},
      {"\\SETUP.EXE", "\\"},  // a first-character backslash stays
      {"X", ""},
      {"", ""},
      {"A:\\SUB\\DEEP\\", "A:\\SUB\\DEEP"},
  };
  for (const auto& c : cases) EXPECT_EQ(JustPathname(c.path), c.result) << c.path;
}

TEST(PathsTest, SearchBytes) {
  static const struct {
    std::string buffer;
    std::string pattern;
    std::optional<std::size_t> at;
  } cases[] = {
      {"xxtnavirbaTyy", "tnavirbaT", 2},
      {"tnavirbaTtnavirbaT", "tnavirbaT", 0},  // the first occurrence
      {"tnavirbaT", "tnavirbaT", 0},
      {"navirbaT", "tnavirbaT", std::nullopt},  // shorter than the pattern
      {"tnavirba_T", "tnavirbaT", std::nullopt},
      {std::string("a\0b\0c", 5), std::string("\0c", 2), 3},  // bytes, not C strings
      {"abc", "", 0},
      {"", "", 0},
      {"", "a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SearchBytes(c.buffer, c.pattern), c.at) << c.buffer;
}

TEST(PathsTest, DecimalText) {
  static const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {3, "3"},
      {-12, "-12"},
      {1400000, "1400000"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalText(c.value), c.text) << c.value;
}

class FolderCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.MakeDir("C:\\TABRIVAN");
    drives_.MakeDir("C:\\WORK");
    drives_.MakeDir("D:\\SUB");
    drives_.MakeDir("D:\\OTHER");
    drives_.WriteFile("C:\\FILE", "not a folder");
    drives_.WriteFile("C:\\TABRIVAN\\SCORE.OVR", "x");
  }

  testing::TempDrives drives_;
};

TEST_F(FolderCheckTest, TellsFoldersThatCanBeEntered) {
  ASSERT_TRUE(Files().SetCurrentDir("C:\\WORK"));
  static const struct {
    const char* path;
    bool is_folder;
  } cases[] = {
      {"", false},
      {"C:\\", true},
      {"\\", true},
      {"C:", true},
      {"C:\\TABRIVAN", true},
      {"c:\\tabrivan", true},
      {"C:\\TABRIVAN\\", false},  // a trailing backslash is only for a root
      {"C:\\FILE", false},
      {"C:\\TABRIVAN\\SCORE.OVR", false},
      {"C:\\MISSING", false},
      {"..\\TABRIVAN", true},
      {"C:..", true},
      {"D:\\SUB", true},
      {"D:SUB", true},
      {"A:\\", true},
      {"E:\\", false},  // no such drive
      {"E:", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDirectory(c.path), c.is_folder) << c.path;
}

TEST_F(FolderCheckTest, LeavesTheCurrentFoldersAsTheyWere) {
  FileSystem& fs = Files();
  ASSERT_TRUE(fs.SetCurrentDir("D:\\SUB"));
  ASSERT_TRUE(fs.SetCurrentDir("C:\\WORK"));
  for (const char* path : {"D:\\OTHER", "D:\\", "C:\\TABRIVAN", "D:\\MISSING", "C:\\FILE", "A:\\",
                           "TABRIVAN", "D:..", "E:\\"}) {
    IsDirectory(path);
    EXPECT_EQ(fs.GetCurrentDir(), "C:\\WORK") << path;
    EXPECT_EQ(fs.GetDriveDir('D'), "D:\\SUB") << path;
    EXPECT_EQ(fs.GetDriveDir('A'), "A:\\") << path;
  }
  // Also when the drive looked at is the current one.
  ASSERT_TRUE(fs.SetCurrentDir("D:\\SUB"));
  EXPECT_TRUE(IsDirectory("D:\\OTHER"));
  EXPECT_EQ(fs.GetCurrentDir(), "D:\\SUB");
  EXPECT_EQ(fs.GetDriveDir('C'), "C:\\WORK");
}

TEST_F(FolderCheckTest, ADriveWithoutMediumHoldsNoFolder) {
  testing::FaultFileSystem faults;
  faults.RemoveMedium('A');
  EXPECT_FALSE(IsDirectory("A:\\"));
  EXPECT_TRUE(IsDirectory("C:\\"));
  // On the real backend: an entry whose target is gone.
  faults.InsertMedium('A');
  drives_.MapDrive('a', drives_.root() + "/no-floppy");
  EXPECT_FALSE(IsDirectory("A:\\"));
  EXPECT_EQ(Files().GetCurrentDir(), "C:\\");
}

TEST_F(FolderCheckTest, SameFileOnlyForOneExistingFile) {
  const std::string c = drives_.DriveFolder('c');
  drives_.MapDrive('g', c + "/TABRIVAN");  // the same folder as another drive
  // The link's two names lie in one folder: Wine gives a file the volume serial of the drive
  // rooted nearest to it, remembering roots of drives removed since, so under Wine two names
  // of one file in different folders of a drive may report different volumes.
  std::filesystem::create_hard_link(c + "/TABRIVAN/SCORE.OVR", c + "/TABRIVAN/LINKED.OVR");
  drives_.WriteFile("C:\\TABRIVAN\\OTHER.OVR", "x");
  static const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"C:\\TABRIVAN\\SCORE.OVR", "C:\\TABRIVAN\\SCORE.OVR", true},
      {"C:\\TABRIVAN\\SCORE.OVR", "c:\\tabrivan\\score.ovr", true},
      {"C:\\TABRIVAN\\SCORE.OVR", "G:\\SCORE.OVR", true},
      {"C:\\TABRIVAN\\SCORE.OVR", "C:\\TABRIVAN\\LINKED.OVR", true},
      {"C:\\TABRIVAN\\SCORE.OVR", "C:\\TABRIVAN\\OTHER.OVR", false},  // same bytes, two files
      {"C:\\TABRIVAN\\SCORE.OVR", "C:\\TABRIVAN\\MISSING", false},
      {"C:\\TABRIVAN\\MISSING", "C:\\TABRIVAN\\SCORE.OVR", false},
      {"C:\\TABRIVAN", "C:\\TABRIVAN\\SCORE.OVR", false},
      {"C:\\MISSING", "C:\\MISSING", false},
      {"C:\\TABRIVAN", "C:\\TABRIVAN", false},  // a folder is no file
      {"", "", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(SameFile(test.a, test.b), test.same) << test.a << " " << test.b;
  }
  EXPECT_EQ(drives_.ReadFile("C:\\TABRIVAN\\SCORE.OVR"), "x");
}

}  // namespace
}  // namespace platform
