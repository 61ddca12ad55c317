#include "platform/file_system_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

class PosixFilesTest : public ::testing::Test {
 protected:
  FileSystem& files_ = NativeFiles();
  TempDrives drives_;

  // Writes `bytes` through the file service; true when every step succeeded.
  bool WriteThrough(const std::string& path, const std::string& bytes) {
    const int handle = files_.Create(path);
    if (handle < 0) return false;
    const bool written = files_.Write(handle, bytes.data(), static_cast<int>(bytes.size())) ==
                         static_cast<int>(bytes.size());
    return files_.Close(handle) && written;
  }

  // The whole file read through the file service, or "<none>" when it cannot be opened.
  std::string ReadThrough(const std::string& path) {
    const int handle = files_.OpenRead(path);
    if (handle < 0) return "<none>";
    std::string bytes;
    char buffer[256];
    int got;
    while ((got = files_.Read(handle, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    files_.Close(handle);
    return bytes;
  }

  // Names of a listing, in its order.
  std::vector<std::string> List(const std::string& pattern, int mask = kAttrAnyFile) {
    std::vector<std::string> names;
    SearchRec rec;
    for (int code = files_.FindFirst(pattern, mask, rec); code == 0; code = files_.FindNext(rec)) {
      names.push_back(rec.name);
    }
    files_.FindClose(rec);
    return names;
  }

  static bool HostKeepsXattrs(const std::string& host_file) {
    return ::setxattr(host_file.c_str(), "user.tabrivant-probe", "1", 1, 0) == 0;
  }
};

// ---- Paths: drives, case, code page -------------------------------------------------------

TEST_F(PosixFilesTest, MapsWindowsPathsToTheDriveFolders) {
  drives_.WriteFile("C:\\TABRIVAN\\SCORE.OVR", "score");
  drives_.WriteFile("D:\\DATA.BIN", "data");
  static const struct {
    const char* path;
    const char* bytes;
  } cases[] = {
      {"C:\\TABRIVAN\\SCORE.OVR", "score"},
      {"c:/tabrivan/score.ovr", "score"},
      {"C:\\..\\..\\TABRIVAN\\SCORE.OVR", "score"},  // never above the root
      {"C:\\TABRIVAN\\..\\TABRIVAN\\.\\SCORE.OVR", "score"},
      {"C:\\TABRIVAN\\SCORE.OVR.", "score"},  // trailing dot dropped as on Windows
      {"D:\\data.bin", "data"},
      {"\\TABRIVAN\\SCORE.OVR", "score"},  // C:\ is current
      {"TABRIVAN\\SCORE.OVR", "score"},
      {"C:TABRIVAN\\SCORE.OVR", "score"},
      {"E:\\TABRIVAN\\SCORE.OVR", "<none>"},    // no such drive
      {"C:\\TABRIVAN\\SCORE.OVR\\", "<none>"},  // a file named as a folder
  };
  for (const auto& c : cases) EXPECT_EQ(ReadThrough(c.path), c.bytes) << c.path;
  EXPECT_EQ(HostPathOf("c:\\tabrivan\\score.ovr"), drives_.HostPath("C:\\TABRIVAN\\SCORE.OVR"));
  EXPECT_EQ(HostPathOf("C:\\TABRIVAN\\NEW.TXT"), drives_.HostPath("C:\\TABRIVAN\\NEW.TXT"));
  EXPECT_EQ(HostPathOf("C:\\MISSING\\NEW.TXT"), "");
  EXPECT_EQ(HostPathOf("E:\\"), "");
}

TEST_F(PosixFilesTest, FindsNamesWithoutRegardToCaseExactFirst) {
  drives_.WriteFile("C:\\Mixed\\ReadMe.Txt", "one");
  drives_.WriteFile("C:\\Mixed\\README.TXT", "two");
  drives_.WriteFile("C:\\Mixed\\readme.txt", "three");
  static const struct {
    const char* path;
    const char* bytes;
  } cases[] = {
      {"C:\\Mixed\\ReadMe.Txt", "one"},
      {"C:\\Mixed\\README.TXT", "two"},
      {"C:\\MIXED\\readme.txt", "three"},
      {"C:\\mixed\\Readme.txt", "two"},  // first in byte order
  };
  for (const auto& c : cases) EXPECT_EQ(ReadThrough(c.path), c.bytes) << c.path;

  // A new file keeps the case it is given; writing an existing one keeps the host's name.
  ASSERT_TRUE(WriteThrough("C:\\Mixed\\NewFile.Dat", "x"));
  ASSERT_TRUE(WriteThrough("C:\\MIXED\\NEWFILE.DAT", "y"));
  EXPECT_EQ(drives_.ReadFile("C:\\Mixed\\NewFile.Dat"), "y");
  EXPECT_FALSE(fs::exists(drives_.HostPath("C:\\Mixed\\NEWFILE.DAT")));
}

TEST_F(PosixFilesTest, SeesNamesMadeBehindItsBack) {
  fs::create_directories(drives_.HostPath("C:\\DIR"));
  ASSERT_TRUE(WriteThrough("C:\\DIR\\FIRST", "1"));
  EXPECT_FALSE(files_.FileExists("C:\\DIR\\LATE.TXT"));  // the folder's names are now kept
  drives_.WriteFile("C:\\DIR\\Late.Txt", "late");
  EXPECT_TRUE(files_.FileExists("C:\\DIR\\LATE.TXT"));
  fs::rename(drives_.HostPath("C:\\DIR\\Late.Txt"), drives_.HostPath("C:\\DIR\\Moved.Txt"));
  EXPECT_FALSE(files_.FileExists("C:\\DIR\\LATE.TXT"));
  EXPECT_TRUE(files_.FileExists("C:\\DIR\\MOVED.TXT"));
  fs::remove(drives_.HostPath("C:\\DIR\\Moved.Txt"));
  EXPECT_FALSE(files_.FileExists("C:\\DIR\\MOVED.TXT"));
  // The folder itself replaced by another one of the same name.
  drives_.WriteFile("C:\\DIR\\Again.Txt", "a");
  EXPECT_TRUE(files_.FileExists("C:\\DIR\\AGAIN.TXT"));
  fs::remove_all(drives_.HostPath("C:\\DIR"));
  drives_.WriteFile("C:\\DIR\\Other.Txt", "b");
  EXPECT_FALSE(files_.FileExists("C:\\DIR\\AGAIN.TXT"));
  EXPECT_TRUE(files_.FileExists("C:\\DIR\\OTHER.TXT"));
}

TEST_F(PosixFilesTest, CreatingManyFilesListsTheFolderOnce) {
  ASSERT_TRUE(files_.CreateDir("C:\\MANY"));
  const std::uint64_t before = HostFolderListings();
  constexpr int kFiles = 2000;
  for (int i = 0; i < kFiles; ++i) {
    const int handle = files_.Create("C:\\MANY\\FILE" + std::to_string(i) + ".DAT");
    ASSERT_GE(handle, 0) << i;
    ASSERT_TRUE(files_.Close(handle));
  }
  EXPECT_LE(HostFolderListings() - before, 2u);
  EXPECT_TRUE(files_.FileExists("C:\\many\\file1999.dat"));
  EXPECT_EQ(List("C:\\MANY\\*.*", 0).size(), static_cast<std::size_t>(kFiles));
}

TEST_F(PosixFilesTest, SpellsNamesInCodePage437AsUtf8) {
  const std::string name = "C:\\\x82T\x82.TXT";  // "été.TXT"
  ASSERT_TRUE(WriteThrough(name, "summer"));
  EXPECT_EQ(TempDrives::ReadHostFile(drives_.root() + "/drive_c/\xC3\xA9T\xC3\xA9.TXT"), "summer");
  EXPECT_EQ(List("C:\\*.*"), std::vector<std::string>{"\x82T\x82.TXT"});
  // A host name the code page cannot spell is not listed.
  TempDrives::WriteHostFile(drives_.root() + "/drive_c/\xE4\xB8\xAD.TXT", "x");
  EXPECT_EQ(List("C:\\*.*"), std::vector<std::string>{"\x82T\x82.TXT"});
}

TEST_F(PosixFilesTest, MapsHostPathsToTheMostSpecificDrive) {
  const std::string c = drives_.DriveFolder('c');
  fs::create_directories(c + "/GAMES/DOS");
  drives_.MapDrive('g', c + "/GAMES");
  static const struct {
    std::string host;
    std::string windows;
  } cases[] = {
      {c, "C:\\"},
      {c + "/TABRIVAN/INSTALL.EXE", "C:\\TABRIVAN\\INSTALL.EXE"},
      {c + "/GAMES", "G:\\"},
      {c + "/GAMES/DOS/X.EXE", "G:\\DOS\\X.EXE"},
      {c + "/GAMESX/Y", "C:\\GAMESX\\Y"},     // a root is a whole folder name
      {"/usr/bin/env", "Z:\\usr\\bin\\env"},  // under no drive: Z: + the path
      {"/", "Z:\\"},
  };
  for (const auto& test : cases) EXPECT_EQ(WindowsPathOf(test.host), test.windows) << test.host;
  // Z: is "/" unless the dosdevices folder maps it elsewhere.
  EXPECT_EQ(HostPathOf("Z:\\usr\\bin\\env"), "/usr/bin/env");
  drives_.MapDrive('z', c);
  EXPECT_EQ(WindowsPathOf(c + "/TABRIVAN"), "C:\\TABRIVAN");
  EXPECT_EQ(HostPathOf("Z:\\GAMES"), c + "/GAMES");
}

TEST_F(PosixFilesTest, ProgramPathIsTheTestProgramAsAWindowsPath) {
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(files_.ProgramPath(), WindowsPathOf(program));
  EXPECT_EQ(files_.ProgramPath().substr(0, 3), "Z:\\");
  // Run from inside a drive, the program is found on that drive.
  drives_.MapDrive('p', fs::path(program).parent_path().string());
  EXPECT_EQ(files_.ProgramPath(), "P:\\" + fs::path(program).filename().string());
}

}  // namespace
}  // namespace platform
