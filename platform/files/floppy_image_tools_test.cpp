// The floppy image service as the real tools see its images: dosfstools' fsck.fat finds
// nothing to repair, mtools read back every file with its name, date and attributes, and an
// image made and filled by them is cleared. POSIX hosts only (the tools are host programs);
// skipped where they are missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/floppy_image.h"
#include "platform/files/floppy_image_test_fixture.h"
#include "platform/testing/host_folders_posix.h"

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

// Every standard format, made by mkfs.fat and made by the service: the service reads mkfs.fat's
// with the data area of its geometry and writes into it, and fsck.fat and mcopy take both.
TEST_F(FloppyImageToolsTest, EachStandardFormatMatchesTheRealTools) {
  if (!HaveTools()) GTEST_SKIP() << "dosfstools and mtools are not installed";
  const struct {
    int kilobytes;
    FloppyFormat format;
    std::int64_t data_bytes;
  } formats[] = {
      {360, FloppyFormat::k360K, 354 * 1024},    {720, FloppyFormat::k720K, 713 * 1024},
      {1200, FloppyFormat::k1200K, 2371 * 512},  {1440, FloppyFormat::k1440K, 2847 * 512},
      {2880, FloppyFormat::k2880K, 2863 * 1024},
  };
  std::string bytes(70'001, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  for (const auto& f : formats) {
    for (const bool ours : {false, true}) {
      SCOPED_TRACE(std::to_string(f.kilobytes) + (ours ? " KB, the service's" : " KB, mkfs.fat's"));
      fs::remove(image_);
      if (ours) {
        WriteHost(image_, BlankFloppyImage(f.format));
      } else {
        ASSERT_TRUE(Shell("mkfs.fat -C '" + image_ + "' " + std::to_string(f.kilobytes), folder_)
                        .has_value());
      }
      {
        const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
        EXPECT_EQ(files->DiskSize('A'), f.data_bytes);
        ASSERT_TRUE(files->CreateDir("A:\\SUB"));
        ASSERT_TRUE(Write(*files, "A:\\SUB\\DATA.BIN", bytes));
      }
      EXPECT_TRUE(Shell("fsck.fat -n '" + image_ + "'", folder_).has_value());
      const fs::path out = folder_ / "DATA.BIN";
      fs::remove(out);
      ASSERT_TRUE(Shell("mcopy -i '" + image_ + "' ::SUB/DATA.BIN '" + out.string() + "'", folder_)
                      .has_value());
      EXPECT_EQ(ReadHost(out), bytes);
    }
  }
}

// ---- Host files that are no image, and links ---------------------------------------------

// A name that is not a regular file opens at once as a diskette that cannot be read (a pipe
// with no writer never makes it wait), and PrepareFloppyImage names what it is.
TEST_F(FloppyImageToolsTest, ANameThatIsNoFileIsAnUnreadableDisketteAtOnce) {
  for (const auto& c : platform::testing::kNotAFileCases) {
    SCOPED_TRACE(c.what);
    fs::remove(image_);
    ASSERT_TRUE(c.make(image_));
    const HostImageResult prepared = PrepareFloppyImage(image_);
    EXPECT_EQ(prepared.status, HostImageResult::Status::kNotAFile);
    EXPECT_EQ(prepared.where, image_);
    EXPECT_EQ(prepared.cause, c.cause);
    EXPECT_EQ(OpenFloppyImage(image_, 'A')->DiskSize('A'), -1);
  }
}

// A blank image replaces a link at its name as itself: what the link leads to is never written.
TEST_F(FloppyImageToolsTest, ABlankImageReplacesALinkNeverWritingThroughIt) {
  const fs::path victim = folder_ / "victim";
  WriteHost(victim, "keep");
  fs::create_symlink(victim, image_);
  ASSERT_TRUE(WriteBlankFloppyImage(image_));
  EXPECT_EQ(ReadHost(victim), "keep");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(image_)));
  EXPECT_EQ(OpenFloppyImage(image_, 'A')->DiskSize('A'), kFloppyDataBytes);
  // Nothing else is left in the folder: no scratch file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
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
