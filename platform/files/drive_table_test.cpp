// The drive table (drive_table.h) beyond the contract suite that runs through it
// (file_system_test.cpp): host drives and a routed drive side by side, a drive taken out with
// files open on it, and the wrappers and helpers that stand on NativeFiles().
#include "platform/files/drive_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/files/paths.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

using testing::MemoryFileSystem;
using testing::TempDrives;

constexpr std::int64_t kFloppySize = 1'457'664;

// Host drives C: and A: (temp_drives.h), and a memory floppy that can be put in A: over the
// host's A:.
class DriveTableTest : public ::testing::Test {
 protected:
  DriveTableTest() {
    drives_.WriteFile("C:\\HOST.TXT", "host c");
    drives_.WriteFile("A:\\HOSTA.TXT", "host a");
  }
  ~DriveTableTest() override { EjectDrive('A'); }

  // A new memory floppy in A:, holding A:\SUB\IMG.TXT; returns it (owned by the table).
  MemoryFileSystem& InsertFloppy() {
    auto memory = std::make_unique<MemoryFileSystem>();
    memory->AddDrive('A', kFloppySize);
    memory->WriteFile("A:\\SUB\\IMG.TXT", "image");
    MemoryFileSystem& floppy = *memory;
    InsertDrive('a', std::move(memory));
    return floppy;
  }

  std::string Read(const std::string& path) {
    FileSystem& fs = NativeFiles();
    const int h = fs.OpenRead(path);
    if (h < 0) return "<none>";
    char buffer[64];
    const int n = fs.Read(h, buffer, sizeof buffer);
    fs.Close(h);
    return n < 0 ? "<error>" : std::string(buffer, static_cast<std::size_t>(n));
  }

  TempDrives drives_{"ca"};
};

TEST_F(DriveTableTest, RoutesTheLetterAndGivesItBack) {
  EXPECT_EQ(DriveService('A'), nullptr);
  MemoryFileSystem& floppy = InsertFloppy();
  EXPECT_EQ(DriveService('A'), &floppy);
  EXPECT_EQ(DriveService('a'), &floppy);
  EXPECT_EQ(Read("A:\\SUB\\IMG.TXT"), "image");
  EXPECT_EQ(Read("a:\\hosta.txt"), "<none>");  // the host folder is out of the drive
  EXPECT_EQ(Read("C:\\HOST.TXT"), "host c");
  EXPECT_EQ(NativeFiles().DiskSize('A'), kFloppySize);

  std::unique_ptr<FileSystem> out = EjectDrive('A');
  EXPECT_EQ(out.get(), &floppy);
  EXPECT_EQ(DriveService('A'), nullptr);
  EXPECT_EQ(Read("A:\\HOSTA.TXT"), "host a");
  EXPECT_EQ(Read("A:\\SUB\\IMG.TXT"), "<none>");
  EXPECT_EQ(EjectDrive('A'), nullptr);
  EXPECT_EQ(EjectDrive('?'), nullptr);
}

TEST_F(DriveTableTest, HandlesAndListingsOfBothSidesNeverMeet) {
  InsertFloppy();
  FileSystem& fs = NativeFiles();
  // Interleaved: a host file, an image file, a host listing, an image listing.
  const int host = fs.Create("C:\\OUT.TXT");
  const int image = fs.CreateNew("A:\\OUT.TXT");
  ASSERT_GE(host, 0);
  ASSERT_GE(image, 0);
  EXPECT_NE(host, image);
  EXPECT_EQ(fs.CreateNew("A:\\out.txt"), kNameTaken);
  EXPECT_EQ(fs.Write(host, "to the host", 11), 11);
  EXPECT_EQ(fs.Write(image, "to the image", 12), 12);
  // The size and bits of each open file come from its own side.
  ASSERT_TRUE(fs.SetAttr("A:\\OUT.TXT", kAttrArchive | kAttrHidden));
  EXPECT_EQ(fs.GetFileSize(host), 11);
  EXPECT_EQ(fs.GetFileSize(image), 12);
  EXPECT_EQ(fs.GetFileAttr(host), kAttrArchive);
  EXPECT_EQ(fs.GetFileAttr(image), kAttrArchive | kAttrHidden);
  SearchRec on_host;
  SearchRec on_image;
  ASSERT_EQ(fs.FindFirst("C:\\*.TXT", kAttrAnyFile, on_host), 0);
  ASSERT_EQ(fs.FindFirst("A:\\*.*", kAttrAnyFile, on_image), 0);
  EXPECT_NE(on_host.handle, on_image.handle);
  std::string host_names = on_host.name;
  while (fs.FindNext(on_host) == 0) host_names += " " + on_host.name;
  std::string image_names = on_image.name;
  while (fs.FindNext(on_image) == 0) image_names += " " + on_image.name;
  EXPECT_EQ(host_names, "HOST.TXT OUT.TXT");
  EXPECT_EQ(image_names, "OUT.TXT SUB");
  fs.FindClose(on_host);
  fs.FindClose(on_image);
  EXPECT_TRUE(fs.Close(host));
  EXPECT_TRUE(fs.Close(image));
  EXPECT_EQ(drives_.ReadFile("C:\\OUT.TXT"), "to the host");
  const std::string* on_floppy =
      static_cast<MemoryFileSystem*>(DriveService('A'))->FileBytes("A:\\OUT.TXT");
  ASSERT_NE(on_floppy, nullptr);
  EXPECT_EQ(*on_floppy, "to the image");
  // Numbers the table did not give out, or gave out and took back, fail.
  EXPECT_EQ(fs.Write(host, "x", 1), -1);
  EXPECT_FALSE(fs.Close(image));
  EXPECT_EQ(fs.Read(12345, nullptr, 0), -1);
}

TEST_F(DriveTableTest, TakingTheDriveOutClosesWhatIsOpenOnIt) {
  MemoryFileSystem& floppy = InsertFloppy();
  FileSystem& fs = NativeFiles();
  const int host = fs.OpenRead("C:\\HOST.TXT");
  const int image = fs.Create("A:\\HALF.TXT");
  ASSERT_GE(image, 0);
  SearchRec listing;
  ASSERT_EQ(fs.FindFirst("A:\\*.*", kAttrAnyFile, listing), 0);
  ASSERT_EQ(floppy.OpenHandles(), 1);
  ASSERT_EQ(floppy.OpenListings(), 1);

  std::unique_ptr<FileSystem> out = EjectDrive('A');
  EXPECT_EQ(floppy.OpenHandles(), 0);
  EXPECT_EQ(floppy.OpenListings(), 0);
  EXPECT_EQ(fs.Write(image, "late", 4), -1);
  EXPECT_EQ(fs.GetFileSize(image), -1);
  EXPECT_LT(fs.GetFileAttr(image), 0);
  EXPECT_NE(fs.FindNext(listing), 0);
  EXPECT_FALSE(fs.Close(image));
  fs.FindClose(listing);
  // The host's handle lives on; the freed numbers serve again.
  char c = 0;
  EXPECT_EQ(fs.Read(host, &c, 1), 1);
  EXPECT_EQ(c, 'h');
  EXPECT_TRUE(fs.Close(host));
  const int again = fs.OpenRead("A:\\HOSTA.TXT");
  EXPECT_GE(again, 0);
  EXPECT_TRUE(fs.Close(again));
}

TEST_F(DriveTableTest, TheCurrentDriveCrossesServices) {
  InsertFloppy();
  FileSystem& fs = NativeFiles();
  ASSERT_EQ(fs.GetCurrentDir(), "C:\\");
  ASSERT_TRUE(fs.SetCurrentDir("A:\\SUB"));
  EXPECT_EQ(fs.GetCurrentDir(), "A:\\SUB");
  // Relative, rooted and drive-relative paths go to the current drive's service.
  EXPECT_EQ(Read("IMG.TXT"), "image");
  EXPECT_EQ(Read("\\SUB\\IMG.TXT"), "image");
  EXPECT_EQ(Read("A:IMG.TXT"), "image");
  EXPECT_EQ(Read("C:HOST.TXT"), "host c");
  ASSERT_TRUE(fs.SetCurrentDir("C:"));
  EXPECT_EQ(fs.GetCurrentDir(), "C:\\");
  EXPECT_EQ(fs.GetDriveDir('A'), "A:\\SUB");
  EXPECT_EQ(Read("HOST.TXT"), "host c");
  EXPECT_EQ(Read("A:IMG.TXT"), "image");
  // A failed change keeps the current drive.
  EXPECT_FALSE(fs.SetCurrentDir("A:\\MISSING"));
  EXPECT_EQ(fs.GetCurrentDir(), "C:\\");

  // Taking out the current drive leaves the backend's current drive.
  ASSERT_TRUE(fs.SetCurrentDir("A:\\"));
  EjectDrive('A');
  EXPECT_EQ(fs.GetCurrentDir()[0], 'C');
}

TEST_F(DriveTableTest, TheFolderCheckSeesTheRoutedDrive) {
  MemoryFileSystem& floppy = InsertFloppy();
  FileSystem& fs = NativeFiles();
  ASSERT_TRUE(fs.SetCurrentDir("C:\\"));
  EXPECT_TRUE(IsDirectory("A:\\"));
  EXPECT_TRUE(IsDirectory("A:\\SUB"));
  EXPECT_FALSE(IsDirectory("A:\\SUB\\IMG.TXT"));
  EXPECT_EQ(fs.GetCurrentDir(), "C:\\");
  EXPECT_EQ(fs.GetDriveDir('A'), "A:\\");
  floppy.RemoveMedium('A');
  EXPECT_FALSE(IsDirectory("A:\\"));  // a drive without a medium
  EXPECT_EQ(fs.GetCurrentDir(), "C:\\");
}

TEST_F(DriveTableTest, AFaultWrapperOverTheNativeServiceReachesTheRoutedDrive) {
  InsertFloppy();
  testing::FaultFileSystem faults;  // over NativeFiles(), installed as Files()
  faults.FailAll(testing::Op::kCreate, "A:");
  EXPECT_LT(Files().Create("A:\\NEW.TXT"), 0);
  const int h = Files().Create("C:\\NEW.TXT");
  EXPECT_GE(h, 0);
  EXPECT_TRUE(Files().Close(h));
  faults.RemoveMedium('A');
  EXPECT_FALSE(Files().FileExists("A:\\SUB\\IMG.TXT"));
}

TEST_F(DriveTableTest, NoRoutedFileIsAHostFile) {
  InsertFloppy();
  FileIdentity image;
  FileIdentity host;
  ASSERT_TRUE(NativeFiles().GetFileIdentity("A:\\SUB\\IMG.TXT", image));
  ASSERT_TRUE(NativeFiles().GetFileIdentity("C:\\HOST.TXT", host));
  EXPECT_NE(image, host);
  EXPECT_TRUE(SameFile("A:\\SUB\\IMG.TXT", "a:\\sub\\img.txt"));
  EXPECT_FALSE(SameFile("A:\\SUB\\IMG.TXT", "C:\\HOST.TXT"));
}

}  // namespace
}  // namespace platform
