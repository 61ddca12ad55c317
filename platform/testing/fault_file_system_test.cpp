/*
 * Checks the fault wrapper against real files made by TempDrives, with the fixture's
 * FaultFileSystem installed as Files() for every test. Cases cover which numbered call a rule
 * hits, short writes, drive faults, chosen disk size and program path, and call counts by resolved
 * path. Some tests build their own instance on top, which becomes Files() until it goes, with its
 * rules counting from zero.
 */
#include "platform/testing/fault_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/paths.h"
#include "platform/testing/temp_drives.h"

namespace platform::testing {
namespace {

// Members are made in declaration order and destroyed in reverse, so faults_ goes, and puts back
// the earlier service, before drives_ is torn down.
class FaultFilesTest : public ::testing::Test {
 protected:
  TempDrives drives_;
  FaultFileSystem faults_;

  // Creates `path` and writes `chunks` one call each; returns the results of the writes, or
  // {-100} when the create failed. The file is closed.
  std::vector<int> WriteChunks(const std::string& path, const std::vector<std::string>& chunks) {
    const int handle = Files().Create(path);
    // -100 keeps a refused create apart from the -1 of a refused write in the expected vectors.
    if (handle < 0) return {-100};
    std::vector<int> results;
    for (const std::string& chunk : chunks) {
      results.push_back(Files().Write(handle, chunk.data(), static_cast<int>(chunk.size())));
    }
    // The close result is ignored, but even a refused close releases the handle.
    Files().Close(handle);
    return results;
  }
};

// The inner instance wraps faults_ and, when it goes, puts faults_ back as Files().
TEST_F(FaultFilesTest, InstallsItselfAndPutsBackThePreviousService) {
  EXPECT_EQ(&Files(), &faults_);
  {
    FaultFileSystem inner(&faults_);
    EXPECT_EQ(&Files(), &inner);
  }
  EXPECT_EQ(&Files(), &faults_);
}

// Each case writes "ab" once to four files in turn. The third case counts only A: writes, so F1,
// F2 and F4 are writes 1 to 3. The folder prefix A:\F2 matches F2 alone, not F4.
TEST_F(FaultFilesTest, FailsTheNthCallOnMatchingPaths) {
  static const struct {
    const char* name;
    Op op;
    int n;
    const char* prefix;
    Repeat repeat;
    std::vector<int> expected;  // results of writing "ab" to A:\F1, A:\F2, C:\F3, A:\F4
  } cases[] = {
      {"second create anywhere", Op::kCreate, 2, "", Repeat::kOnce, {2, -100, 2, 2}},
      {"second create on C:", Op::kCreate, 1, "c:", Repeat::kOnce, {2, 2, -100, 2}},
      {"third write on A:", Op::kWrite, 3, "A:", Repeat::kOnce, {2, 2, 2, -1}},
      {"every write from the second on", Op::kWrite, 2, "", Repeat::kFromThenOn, {2, -1, -1, -1}},
      {"a folder prefix", Op::kCreate, 1, "A:\\F2", Repeat::kFromThenOn, {2, -100, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh instance per case gives each rule new counters and stacks it over faults_.
    FaultFileSystem faults;
    faults.FailNth(c.op, c.n, c.prefix, c.repeat);
    std::vector<int> results;
    for (const char* path : {"A:\\F1", "A:\\F2", "C:\\F3", "A:\\F4"}) {
      results.push_back(WriteChunks(path, {"ab"}).front());
    }
    EXPECT_EQ(results, c.expected);
    // Zero shows that refused creates filed no handle and that every handle opened was closed.
    EXPECT_EQ(faults.OpenHandles(), 0);
  }
}

TEST_F(FaultFilesTest, AFailedCreateLeavesTheOldFileAlone) {
  drives_.WriteFile("C:\\KEEP.TXT", "old");
  faults_.FailNth(Op::kCreate, 1);
  // The refused create never reaches the wrapped service, so the old file keeps its contents.
  EXPECT_LT(Files().Create("C:\\KEEP.TXT"), 0);
  EXPECT_EQ(drives_.ReadFile("C:\\KEEP.TXT"), "old");
  EXPECT_EQ(faults_.injected(), std::vector<std::string>{"Create C:\\KEEP.TXT: failed"});
}

TEST_F(FaultFilesTest, ShortWriteStoresWhatItReports) {
  faults_.ShortWriteNth(2, 3, "A:");
  // Writes of 5, 5 and 3 bytes: the second is cut to 3, giving 12345, 678 and abc, and the third
  // is whole because the rule fires once.
  EXPECT_EQ(WriteChunks("A:\\DATA", {"12345", "67890", "abc"}), (std::vector<int>{5, 3, 3}));
  EXPECT_EQ(drives_.ReadFile("A:\\DATA"), "12345678abc");
  EXPECT_EQ(faults_.injected(), std::vector<std::string>{"Write A:\\DATA: short, 3 of 5 bytes"});
}

TEST_F(FaultFilesTest, ReadErrorAndFailingDateAndClose) {
  drives_.WriteFile("C:\\SRC.BIN", "source bytes");
  // The prefix C:\SRC matches C:\SRC.BIN, and the second read is the one refused.
  faults_.FailNth(Op::kRead, 2, "C:\\SRC");
  faults_.FailNth(Op::kGetFileDate, 1);
  faults_.FailNth(Op::kClose, 1);
  const int handle = Files().OpenRead("C:\\SRC.BIN");
  ASSERT_GE(handle, 0);
  char buffer[6];
  EXPECT_EQ(Files().Read(handle, buffer, 6), 6);
  EXPECT_EQ(Files().Read(handle, buffer, 6), -1);
  EXPECT_EQ(Files().GetFileDate(handle), kNoDate);
  EXPECT_NE(Files().GetFileDate(handle), kNoDate);  // only the first
  EXPECT_FALSE(Files().Close(handle));
  // The failing close let go of the file all the same.
  EXPECT_EQ(faults_.OpenHandles(), 0);
  // The wrapped service no longer knows the handle, which shows that the refused close released
  // it.
  EXPECT_FALSE(NativeFiles().Close(handle));
}

TEST_F(FaultFilesTest, AbsentMediumFailsEveryCallOnItsDrive) {
  drives_.WriteFile("A:\\OLD.TXT", "floppy");
  drives_.WriteFile("C:\\HERE.TXT", "disk");
  const int open_before = Files().OpenRead("A:\\OLD.TXT");
  ASSERT_GE(open_before, 0);
  // A lower-case letter names the same drive as upper case.
  faults_.RemoveMedium('a');

  FileSystem& fs = Files();
  SearchRec rec;
  char byte;
  EXPECT_LT(fs.OpenRead("A:\\OLD.TXT"), 0);
  EXPECT_LT(fs.OpenReadWrite("A:\\OLD.TXT"), 0);
  EXPECT_LT(fs.Create("A:\\NEW.TXT"), 0);
  // The handle opened before removal is still refused, because its path was recorded at open.
  EXPECT_EQ(fs.Read(open_before, &byte, 1), -1);
  EXPECT_FALSE(fs.FileExists("A:\\OLD.TXT"));
  EXPECT_FALSE(fs.DeleteFile("A:\\OLD.TXT"));
  EXPECT_FALSE(fs.CreateDir("A:\\SUB"));
  EXPECT_EQ(fs.GetAttr("A:\\OLD.TXT"), -1);
  EXPECT_FALSE(fs.SetAttr("A:\\OLD.TXT", kAttrArchive));
  EXPECT_NE(fs.FindFirst("A:\\*.*", kAttrAnyFile, rec), 0);
  // The refused FindFirst left rec.handle at -1, so no listing is erased.
  fs.FindClose(rec);
  EXPECT_EQ(fs.DiskSize('A'), -1);
  EXPECT_EQ(fs.GetDriveDir('A'), "");
  EXPECT_FALSE(fs.SetCurrentDir("A:\\"));
  EXPECT_FALSE(IsDirectory("A:\\"));
  EXPECT_FALSE(SameFile("A:\\OLD.TXT", "A:\\OLD.TXT"));
  // Another drive is not touched.
  EXPECT_TRUE(fs.FileExists("C:\\HERE.TXT"));
  EXPECT_TRUE(IsDirectory("C:\\"));
  // Refused because of the absent medium, yet the native handle is released.
  fs.Close(open_before);

  faults_.InsertMedium('A');
  EXPECT_TRUE(fs.FileExists("A:\\OLD.TXT"));
  EXPECT_TRUE(IsDirectory("A:\\"));
  EXPECT_EQ(drives_.ReadFile("A:\\OLD.TXT"), "floppy");
}

TEST_F(FaultFilesTest, WriteProtectedMediumReadsButKeepsItsFiles) {
  drives_.WriteFile("A:\\OLD.TXT", "floppy");
  drives_.MakeDir("A:\\SUB");
  faults_.WriteProtect('A');

  FileSystem& fs = Files();
  EXPECT_LT(fs.Create("A:\\NEW.TXT"), 0);
  // The refused create of an existing name leaves it unchanged, as the read below confirms.
  EXPECT_LT(fs.Create("A:\\OLD.TXT"), 0);
  EXPECT_LT(fs.OpenReadWrite("A:\\OLD.TXT"), 0);
  EXPECT_FALSE(fs.DeleteFile("A:\\OLD.TXT"));
  EXPECT_FALSE(fs.CreateDir("A:\\NEWSUB"));
  EXPECT_FALSE(fs.RemoveDir("A:\\SUB"));
  EXPECT_FALSE(fs.SetAttr("A:\\OLD.TXT", kAttrArchive | kAttrHidden));
  // Reading, listing and the folder check still work.
  const int handle = fs.OpenRead("A:\\OLD.TXT");
  EXPECT_GE(handle, 0);
  EXPECT_TRUE(fs.Close(handle));
  EXPECT_TRUE(fs.FileExists("A:\\OLD.TXT"));
  // Only kAttrArchive shows, because the refused SetAttr never set kAttrHidden.
  EXPECT_EQ(fs.GetAttr("A:\\OLD.TXT"), kAttrArchive);
  EXPECT_TRUE(IsDirectory("A:\\"));
  EXPECT_EQ(drives_.ReadFile("A:\\OLD.TXT"), "floppy");
  EXPECT_FALSE(drives_.ReadFile("A:\\NEW.TXT").has_value());

  faults_.RemoveWriteProtect('A');
  EXPECT_TRUE(fs.DeleteFile("A:\\OLD.TXT"));
}

TEST_F(FaultFilesTest, ReportsChosenDiskSizeAndProgramPath) {
  const std::int64_t real = Files().DiskSize('C');
  EXPECT_GT(real, 0);
  // Lower-case a sets drive A. A chosen -1 for D is reported as is, while C, which has no chosen
  // size, still goes to the real service.
  faults_.SetDiskSize('a', 1'399'999);
  faults_.SetDiskSize('D', -1);
  faults_.SetProgramPath("E:\\WIZ\\SETUP.EXE");
  EXPECT_EQ(Files().DiskSize('A'), 1'399'999);
  EXPECT_EQ(Files().DiskSize('D'), -1);
  EXPECT_EQ(Files().DiskSize('C'), real);
  EXPECT_EQ(Files().ProgramPath(), "E:\\WIZ\\SETUP.EXE");
  faults_.ClearFaults();
  EXPECT_EQ(Files().DiskSize('A'), NativeFiles().DiskSize('A'));
  EXPECT_EQ(Files().ProgramPath(), NativeFiles().ProgramPath());
}

// OUT.BIN in C:\WORK and c:\work\out.bin both resolve to C:\WORK\OUT.BIN. That gives 2 creates, 2
// plus 1 writes and 2 closes there. With A:\OUT.BIN, kCreate has 3 calls in all, and the CreateDir
// of WORK counts under kCreateDir, not kCreate.
TEST_F(FaultFilesTest, CountsCallsByFullPath) {
  ASSERT_TRUE(Files().SetCurrentDir("C:\\"));
  ASSERT_TRUE(Files().CreateDir("WORK"));
  ASSERT_TRUE(Files().SetCurrentDir("WORK"));
  WriteChunks("OUT.BIN", {"a", "b"});
  WriteChunks("c:\\work\\out.bin", {"c"});
  WriteChunks("A:\\OUT.BIN", {"d"});
  EXPECT_EQ(faults_.Calls(Op::kCreate, "C:\\WORK\\OUT.BIN"), 2);
  EXPECT_EQ(faults_.Calls(Op::kWrite, "C:\\WORK\\OUT.BIN"), 3);
  EXPECT_EQ(faults_.Calls(Op::kClose, "C:\\WORK\\OUT.BIN"), 2);
  EXPECT_EQ(faults_.Calls(Op::kCreate), 3);
  EXPECT_EQ(faults_.Calls(Op::kWrite, "A:\\OUT.BIN"), 1);
  EXPECT_EQ(faults_.Calls(Op::kRead), 0);
  EXPECT_EQ(faults_.OpenHandles(), 0);
  EXPECT_TRUE(faults_.injected().empty());
}

}  // namespace
}  // namespace platform::testing
