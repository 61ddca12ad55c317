// What only the memory service does: the test's own hands on its files, its tree, the counts
// of what is open, identities, set sizes and program path, and the listing order and handle
// lifetimes it keeps as the POSIX backend does. The contract every service keeps runs in
// file_system_test.cpp, on this service too.
#include "platform/testing/memory_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/testing/native_files_fixture.h"

namespace platform::testing {
namespace {

using Names = std::vector<std::string>;
using Entry = MemoryFileSystem::Entry;

constexpr DosDateTime kDate = (16 << 25) | (5 << 21) | (20 << 16);  // 20 May 1996

class MemoryFilesTest : public ::testing::Test, protected FileServiceHelpers {
 protected:
  MemoryFilesTest() : FileServiceHelpers(memory_) {
    memory_.AddDrive('C');
    memory_.AddDrive('A', 1'457'664);
  }

  MemoryFileSystem memory_;
};

TEST_F(MemoryFilesTest, TestHandsWriteAroundTheRulesAndTreeListsEverything) {
  ASSERT_TRUE(memory_.WriteFile("C:\\SET\\Disk2.Bin", "set", kDate));
  ASSERT_TRUE(memory_.MakeDir("c:\\set\\sub\\deeper", kDate + 1));
  ASSERT_TRUE(memory_.MakeDir("C:\\OUT"));
  ASSERT_TRUE(memory_.WriteFile("A:\\b.txt", ""));
  ASSERT_TRUE(memory_.SetAttr("C:\\SET\\DISK2.BIN", kAttrReadOnly | kAttrHidden));
  // The test's hands pass over read-only: the file is written again, with the archive bit.
  ASSERT_TRUE(memory_.WriteFile("C:\\SET\\DISK2.BIN", "again", kDate));
  EXPECT_EQ(memory_.GetAttr("C:\\SET\\DISK2.BIN"), kAttrArchive);
  // Nothing is made where a file is in the way, nor on a drive without a medium.
  EXPECT_FALSE(memory_.MakeDir("C:\\SET\\DISK2.BIN\\X"));
  EXPECT_FALSE(memory_.WriteFile("C:\\SET\\SUB", "x"));
  EXPECT_FALSE(memory_.WriteFile("E:\\X", "x"));

  const std::vector<Entry> expected = {
      {"A:\\b.txt", kAttrArchive, 0, kNoDate},
      {"C:\\OUT", kAttrDirectory, 0, kNoDate},
      {"C:\\SET", kAttrDirectory, 0, kDate},           // made on the way to DISK2.BIN
      {"C:\\SET\\Disk2.Bin", kAttrArchive, 5, kDate},  // spelled as first made
      {"C:\\SET\\sub", kAttrDirectory, 0, kDate + 1},
      {"C:\\SET\\sub\\deeper", kAttrDirectory, 0, kDate + 1},
  };
  EXPECT_EQ(memory_.Tree(), expected);

  std::string* bytes = memory_.FileBytes("c:/set/disk2.bin");
  ASSERT_NE(bytes, nullptr);
  *bytes = "changed in place";
  EXPECT_EQ(ReadThrough("C:\\SET\\DISK2.BIN"), "changed in place");
  EXPECT_EQ(memory_.FileBytes("C:\\SET\\SUB"), nullptr);

  // Remove takes read-only files and whole folders; never a root.
  ASSERT_TRUE(memory_.SetAttr("C:\\SET\\SUB", kAttrReadOnly));
  EXPECT_TRUE(memory_.Remove("C:\\SET"));
  EXPECT_FALSE(memory_.Remove("C:\\SET"));
  EXPECT_FALSE(memory_.Remove("C:\\"));
  memory_.RemoveMedium('A');
  EXPECT_EQ(memory_.Tree(), (std::vector<Entry>{{"C:\\OUT", kAttrDirectory, 0, kNoDate}}));
}

TEST_F(MemoryFilesTest, CountsWhatIsOpenAndKeepsADeletedFileForItsHandles) {
  ASSERT_TRUE(memory_.WriteFile("C:\\ONE", "one", kDate));
  ASSERT_TRUE(memory_.WriteFile("C:\\TWO", "two", kDate));
  const int reader = files_.OpenRead("C:\\ONE");
  const int writer = files_.OpenReadWrite("C:\\TWO");
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  SearchRec rec;
  ASSERT_EQ(files_.FindFirst("C:\\*.*", kAttrAnyFile, rec), 0);
  EXPECT_EQ(memory_.OpenHandles(), 2);
  EXPECT_EQ(memory_.OpenListings(), 1);

  // Deleted while open: gone by name, still there through the handles.
  EXPECT_TRUE(files_.DeleteFile("C:\\ONE"));
  EXPECT_TRUE(files_.DeleteFile("C:\\TWO"));
  EXPECT_FALSE(files_.FileExists("C:\\ONE"));
  char buffer[8] = {};
  EXPECT_EQ(files_.Read(reader, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "one");
  EXPECT_EQ(files_.Write(writer, "TWO!", 4), 4);
  EXPECT_EQ(files_.GetFileDate(writer), kDate);
  // The listing is the snapshot of its start.
  ASSERT_EQ(files_.FindNext(rec), 0);
  EXPECT_EQ(rec.name, "TWO");

  EXPECT_TRUE(files_.Close(reader));
  EXPECT_TRUE(files_.Close(writer));
  files_.FindClose(rec);
  EXPECT_EQ(memory_.OpenHandles(), 0);
  EXPECT_EQ(memory_.OpenListings(), 0);
  EXPECT_EQ(memory_.Tree(), std::vector<Entry>{});
  // A closed handle is no handle until the number is handed out again.
  EXPECT_EQ(files_.Read(reader, buffer, 1), -1);
}

TEST_F(MemoryFilesTest, ListsInNameOrderWithoutRegardToCase) {
  for (const char* name : {"A:\\b.txt", "A:\\C.TXT", "A:\\a.TXT", "A:\\SUB\\Z", "A:\\SUB\\y"}) {
    ASSERT_TRUE(memory_.WriteFile(name, "x", kDate));
  }
  EXPECT_EQ(Listing("A:\\*.*"), (Names{"a.TXT", "b.txt", "C.TXT", "SUB"}));
  EXPECT_EQ(Listing("A:\\SUB\\*.*"), (Names{".", "..", "y", "Z"}));
  EXPECT_EQ(Listing("A:\\sub\\Y"), Names{"y"});
  EXPECT_EQ(Listing("A:\\SUB\\.."), Names{".."});
}

TEST_F(MemoryFilesTest, CreateMakesAFileAnewWithoutDate) {
  ASSERT_TRUE(memory_.WriteFile("C:\\F", "old", kDate));
  ASSERT_TRUE(memory_.SetAttr("C:\\F", kAttrHidden | kAttrSystem));
  const int handle = files_.Create("C:\\f");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(files_.GetFileDate(handle), kNoDate);
  EXPECT_TRUE(files_.Close(handle));
  EXPECT_EQ(memory_.Tree(), (std::vector<Entry>{{"C:\\F", kAttrArchive, 0, kNoDate}}));
}

TEST_F(MemoryFilesTest, OneFileHasOneIdentityThroughEverySpelling) {
  ASSERT_TRUE(memory_.WriteFile("C:\\DIR\\FILE.TXT", "x", kDate));
  ASSERT_TRUE(memory_.WriteFile("C:\\DIR\\OTHER.TXT", "x", kDate));
  ASSERT_TRUE(memory_.WriteFile("A:\\FILE.TXT", "x", kDate));
  ASSERT_TRUE(memory_.SetCurrentDir("C:\\DIR"));
  FileIdentity first;
  ASSERT_TRUE(memory_.GetFileIdentity("C:\\DIR\\FILE.TXT", first));
  static const struct {
    const char* path;
    bool same;
  } cases[] = {
      {"c:/dir/file.txt", true}, {"C:\\DIR\\..\\DIR\\FILE.TXT.", true}, {"FILE.TXT", true},
      {"C:FILE.TXT", true},      {"C:\\DIR\\OTHER.TXT", false},         {"A:\\FILE.TXT", false},
  };
  for (const auto& c : cases) {
    FileIdentity id;
    ASSERT_TRUE(memory_.GetFileIdentity(c.path, id)) << c.path;
    EXPECT_EQ(id == first, c.same) << c.path;
  }
  FileIdentity none;
  EXPECT_FALSE(memory_.GetFileIdentity("C:\\DIR", none));
  EXPECT_FALSE(memory_.GetFileIdentity("C:\\DIR\\FILE.TXT\\", none));
  EXPECT_FALSE(memory_.GetFileIdentity("C:\\DIR\\MISSING", none));
}

TEST_F(MemoryFilesTest, ReportsTheSizesAndProgramPathItWasGiven) {
  EXPECT_EQ(files_.DiskSize('c'), MemoryFileSystem::kDefaultDiskSize);
  EXPECT_EQ(files_.DiskSize('A'), 1'457'664);
  memory_.SetDiskSize('A', 16);
  EXPECT_EQ(files_.DiskSize('A'), 16);
  // No file grows past its disk's size.
  const int handle = files_.Create("A:\\BIG");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(files_.Write(handle, "0123456789", 10), 10);
  EXPECT_EQ(files_.Write(handle, "0123456789", 10), -1);
  EXPECT_EQ(files_.Seek(handle, 16), 16);
  EXPECT_EQ(files_.Write(handle, "", 0), 0);
  files_.Close(handle);
  EXPECT_EQ(ReadThrough("A:\\BIG"), "0123456789");

  EXPECT_EQ(files_.ProgramPath(), "");
  memory_.SetProgramPath("C:\\TABRIVAN\\INSTALL.EXE");
  EXPECT_EQ(files_.ProgramPath(), "C:\\TABRIVAN\\INSTALL.EXE");
}

}  // namespace
}  // namespace platform::testing
