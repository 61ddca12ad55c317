// A dosdevices entry that is a regular file, or a link to one, is a floppy image in its drive
// (drive_table.h): the table opens it on first use, sees the link pointed at another image or
// the image cut short, gives the letter back when the entry is a folder again, and yields to a
// service put in by InsertDrive.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files/drive_table.h"
#include "platform/files/floppy_image.h"
#include "platform/files/paths.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

class HostImageDriveTest : public ::testing::Test {
 protected:
  HostImageDriveTest() {
    folder_a_ = drives_.DriveFolder('a');
    drives_.WriteFile("A:\\FOLDER.TXT", "a folder drive");
    MakeImage("DISK1.IMG", "ONE.TXT", "first image");
    MakeImage("DISK2.IMG", "TWO.TXT", "second image");
  }
  ~HostImageDriveTest() override { EjectDrive('A'); }

  std::string Image(const std::string& name) const { return drives_.root() + "/" + name; }

  // A blank image `name` in the test's folder holding the file A:\`file`.
  void MakeImage(const std::string& name, const std::string& file, const std::string& bytes) {
    ASSERT_TRUE(WriteBlankFloppyImage(Image(name)));
    std::unique_ptr<FileSystem> image = OpenFloppyImage(Image(name), 'A');
    const int h = image->Create("A:\\" + file);
    ASSERT_EQ(image->Write(h, bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    ASSERT_TRUE(image->Close(h));
  }

  static std::string Read(const std::string& path) {
    FileSystem& files = NativeFiles();
    const int h = files.OpenRead(path);
    if (h < 0) return "<none>";
    char buffer[64];
    const int n = files.Read(h, buffer, sizeof buffer);
    files.Close(h);
    return n < 0 ? "<error>" : std::string(buffer, static_cast<std::size_t>(n));
  }

  TempDrives drives_{"ca"};
  std::string folder_a_;
};

TEST_F(HostImageDriveTest, AnImageFileInTheEntryIsTheDiskette) {
  FileSystem& files = NativeFiles();
  drives_.MapDrive('a', Image("DISK1.IMG"));
  EXPECT_TRUE(IsDirectory("A:\\"));
  EXPECT_EQ(files.DiskSize('A'), kFloppyDataBytes);
  EXPECT_EQ(Read("A:\\one.txt"), "first image");
  EXPECT_FALSE(files.FileExists("A:\\FOLDER.TXT"));

  // Writes land in the image file itself.
  const int h = files.Create("A:\\NEW.TXT");
  ASSERT_GE(h, 0);
  ASSERT_EQ(files.Write(h, "new", 3), 3);
  ASSERT_TRUE(files.Close(h));
  std::unique_ptr<FileSystem> reread = OpenFloppyImage(Image("DISK1.IMG"), 'A');
  EXPECT_TRUE(reread->FileExists("A:\\NEW.TXT"));
  EXPECT_EQ(fs::file_size(Image("DISK1.IMG")), static_cast<std::uintmax_t>(kFloppyImageBytes));
  EXPECT_FALSE(fs::exists(folder_a_ + "/NEW.TXT"));

  // A link to the link is followed too.
  fs::create_symlink(Image("DISK2.IMG"), drives_.root() + "/current.img");
  drives_.MapDrive('a', drives_.root() + "/current.img");
  EXPECT_EQ(Read("A:\\TWO.TXT"), "second image");
}

// Each change of the entry is a diskette change, seen by the next call on the letter.
TEST_F(HostImageDriveTest, TheEntryIsLookedAtAgainOnEveryCall) {
  FileSystem& files = NativeFiles();
  drives_.MapDrive('a', Image("DISK1.IMG"));
  const int open_on_first = files.OpenRead("A:\\ONE.TXT");
  ASSERT_GE(open_on_first, 0);

  drives_.MapDrive('a', Image("DISK2.IMG"));
  EXPECT_EQ(Read("A:\\TWO.TXT"), "second image");
  EXPECT_FALSE(files.FileExists("A:\\ONE.TXT"));
  char byte;
  EXPECT_LT(files.Read(open_on_first, &byte, 1), 0) << "a file of the diskette taken out";
  files.Close(open_on_first);

  // The same file cut short in place: a diskette that cannot be read.
  fs::resize_file(Image("DISK2.IMG"), 512 * 100);
  EXPECT_EQ(files.DiskSize('A'), -1);
  EXPECT_FALSE(IsDirectory("A:\\"));
  EXPECT_FALSE(files.FileExists("A:\\TWO.TXT"));

  // A link to nothing: no medium, from the backend.
  drives_.MapDrive('a', Image("MISSING.IMG"));
  EXPECT_FALSE(IsDirectory("A:\\"));
  EXPECT_EQ(DriveService('A'), nullptr);

  // A folder again: the backend's drive.
  drives_.MapDrive('a', folder_a_);
  EXPECT_EQ(Read("A:\\FOLDER.TXT"), "a folder drive");
  EXPECT_EQ(DriveService('A'), nullptr);
}

TEST_F(HostImageDriveTest, AServicePutInByInsertDriveWins) {
  drives_.MapDrive('a', Image("DISK1.IMG"));
  EXPECT_EQ(Read("A:\\ONE.TXT"), "first image");
  InsertDrive('A', OpenFloppyImage(Image("DISK2.IMG"), 'A'));
  drives_.MapDrive('a', folder_a_);  // ignored while the caller's image is in
  EXPECT_EQ(Read("A:\\TWO.TXT"), "second image");
  drives_.MapDrive('a', Image("DISK1.IMG"));
  EXPECT_EQ(Read("A:\\TWO.TXT"), "second image");
  EXPECT_NE(EjectDrive('A'), nullptr);
  EXPECT_EQ(Read("A:\\ONE.TXT"), "first image");
}

}  // namespace
}  // namespace platform
