// The floppy image service as the real tools see its images: dosfstools' fsck.fat finds
// nothing to repair, mtools read back every file with its name, date and attributes, and an
// image made and filled by them is cleared. POSIX hosts only (the tools are host programs);
// skipped where they are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/floppy_image.h"
#include "platform/files/floppy_image_test_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using floppy_testing::ReadHost;
using floppy_testing::WriteHost;

// Runs a shell command; its output, or nullopt when it exited non-zero.
std::optional<std::string> Shell(const std::string& command, const fs::path& scratch) {
  const fs::path out = scratch / "command.out";
  const int status = std::system(("PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 " + command +
                                  " >'" + out.string() + "' 2>&1")
                                     .c_str());
  const std::string text = ReadHost(out);
  if (status != 0) return std::nullopt;
  return text;
}

bool HaveTools() {
  return std::system(
             "PATH=\"$PATH:/usr/sbin:/sbin\" command -v fsck.fat mkfs.fat mcopy mdir "
             "mattrib >/dev/null 2>&1") == 0;
}

class FloppyImageToolsTest : public floppy_testing::FloppyImageTest {};

TEST_F(FloppyImageToolsTest, BlankImageIsClean) {
  if (!HaveTools()) GTEST_SKIP() << "dosfstools and mtools are not installed";
  ASSERT_TRUE(WriteBlankFloppyImage(image_));
  EXPECT_TRUE(Shell("fsck.fat -n '" + image_ + "'", folder_).has_value());
}

// ---- The real tools -------------------------------------------------------------------------

TEST_F(FloppyImageToolsTest, RealToolsReadBackWhatItWrites) {
  if (!HaveTools()) GTEST_SKIP() << "dosfstools and mtools are not installed";
  ASSERT_TRUE(WriteBlankFloppyImage(image_));
  static const struct {
    const char* path;
    std::size_t size;
    int attr;
    const char* mattrib;  // the attribute letters mattrib shows
  } files_written[] = {
      {"A:\\INSTALL.EXE", 70'001, kAttrArchive, "A"},
      {"A:\\DISK1", 4, kAttrArchive | kAttrReadOnly, "A  R"},
      {"A:\\HIDDEN.SYS", 513, kAttrHidden | kAttrSystem, "SH"},
      {"A:\\SUB\\DEEP\\DATA.BIN", 5000, 0, ""},
      {"A:\\SUB\\EMPTY.TXT", 0, kAttrArchive, "A"},
  };
  {
    const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
    ASSERT_TRUE(files->CreateDir("A:\\SUB"));
    ASSERT_TRUE(files->CreateDir("A:\\SUB\\DEEP"));
    for (const auto& f : files_written) {
      std::string bytes(f.size, '\0');
      for (std::size_t i = 0; i < f.size; ++i) bytes[i] = static_cast<char>(i * 31 + f.size);
      ASSERT_TRUE(Write(*files, f.path, bytes)) << f.path;
      ASSERT_TRUE(files->SetAttr(f.path, f.attr)) << f.path;
      // Clean after every change.
      EXPECT_TRUE(Shell("fsck.fat -n '" + image_ + "'", folder_).has_value()) << f.path;
    }
  }
  ExpectFatsEqual();
  const std::optional<std::string> listing = Shell("mdir -i '" + image_ + "' ::/SUB/DEEP", folder_);
  ASSERT_TRUE(listing.has_value());
  EXPECT_NE(listing->find("DATA     BIN      5000 1996-05-20  10:30"), std::string::npos)
      << *listing;
  for (const auto& f : files_written) {
    SCOPED_TRACE(f.path);
    std::string mpath = std::string("::") + (f.path + 2);
    std::replace(mpath.begin(), mpath.end(), '\\', '/');
    const fs::path out = folder_ / "copied";
    fs::remove(out);
    ASSERT_TRUE(
        Shell("mcopy -n -i '" + image_ + "' " + mpath + " '" + out.string() + "'", folder_));
    std::string bytes(f.size, '\0');
    for (std::size_t i = 0; i < f.size; ++i) bytes[i] = static_cast<char>(i * 31 + f.size);
    EXPECT_EQ(ReadHost(out), bytes);
    const std::optional<std::string> attr = Shell("mattrib -i '" + image_ + "' " + mpath, folder_);
    ASSERT_TRUE(attr.has_value());
    const std::string letters = attr->substr(0, attr->find("::"));
    std::string kept;
    for (char c : letters) {
      if (c != ' ') kept += c;
    }
    std::string wanted;
    for (char c : std::string(f.mattrib)) {
      if (c != ' ') wanted += c;
    }
    EXPECT_EQ(kept, wanted) << *attr;
  }
}

TEST_F(FloppyImageToolsTest, ClearsAnImageMadeByTheRealTools) {
  if (!HaveTools()) GTEST_SKIP() << "dosfstools and mtools are not installed";
  const fs::path source = folder_ / "source";
  fs::create_directories(source / "tree" / "sub2" / "sub3");
  WriteHost(source / "a long file name.txt", "long");
  WriteHost(source / "tree" / "a.txt", "a");
  WriteHost(source / "tree" / "sub2" / "sub3" / "b.txt", "b");
  for (const char* name : {"ro.txt", "hidden.txt", "system.txt"}) WriteHost(source / name, name);
  const std::string img = "'" + image_ + "'";
  const std::string src = "'" + source.string() + "/";
  ASSERT_TRUE(Shell("mkfs.fat -C -F 12 " + img + " 1440", folder_));
  ASSERT_TRUE(Shell("mcopy -i " + img + " " + src + "a long file name.txt' " + src + "ro.txt' " +
                        src + "hidden.txt' " + src + "system.txt' ::/",
                    folder_));
  ASSERT_TRUE(Shell("mcopy -s -i " + img + " " + src + "tree' ::/", folder_));
  ASSERT_TRUE(Shell("mattrib -i " + img + " +r ::/ro.txt", folder_));
  ASSERT_TRUE(Shell("mattrib -i " + img + " +h ::/hidden.txt", folder_));
  ASSERT_TRUE(Shell("mattrib -i " + img + " +s ::/system.txt", folder_));

  const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
  ASSERT_EQ(files->DiskSize('A'), kFloppyDataBytes);
  std::vector<std::string> names;
  for (const SearchRec& rec : List(*files, "A:\\*.*")) names.push_back(rec.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ALONGF~1.TXT", "HIDDEN.TXT", "RO.TXT", "SYSTEM.TXT",
                                             "TREE"}));
  EXPECT_EQ(files->GetAttr("A:\\RO.TXT") & kAttrReadOnly, kAttrReadOnly);
  EXPECT_EQ(files->GetAttr("A:\\HIDDEN.TXT") & kAttrHidden, kAttrHidden);
  EXPECT_EQ(files->GetAttr("A:\\SYSTEM.TXT") & kAttrSystem, kAttrSystem);
  EXPECT_EQ(Read(*files, "A:\\TREE\\SUB2\\SUB3\\B.TXT"), "b");
  EXPECT_EQ(Read(*files, "A:\\ALONGF~1.TXT"), "long");

  EXPECT_TRUE(Clear(*files));
  EXPECT_TRUE(List(*files, "A:\\*.*").empty());
  EXPECT_TRUE(Write(*files, "A:\\INSTALL.EXE", "new"));
  EXPECT_TRUE(Shell("fsck.fat -n " + img, folder_).has_value());
  const std::optional<std::string> listing = Shell("mdir -b -/ -i " + img + " ::/", folder_);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(*listing, "::/INSTALL.EXE\n");  // no long name left behind
}

}  // namespace
}  // namespace platform
