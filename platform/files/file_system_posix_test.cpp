// What only the POSIX backend does: host paths and names, links, extended attributes, the
// dosdevices folder. The contract every backend keeps is tested in file_system_test.cpp.
#include "platform/files/file_system_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/testing/native_files_fixture.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

class PosixFilesTest : public testing::NativeFilesTest {
 protected:
  static bool HostKeepsXattrs(const std::string& host_file) {
    return ::setxattr(host_file.c_str(), "user.tabrivant-probe", "1", 1, 0) == 0;
  }
};

// ---- Paths: drives, case, code page -------------------------------------------------------

TEST_F(PosixFilesTest, MapsWindowsPathsToTheDriveFolders) {
  drives_.WriteFile("C:\\TABRIVAN\\SCORE.OVR", "score");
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

TEST_F(PosixFilesTest, FollowsAFolderThroughMoreChangesThanOneReadOfTheirQueue) {
  drives_.MakeDir("C:\\BULK");
  EXPECT_FALSE(files_.FileExists("C:\\BULK\\LATE0.TXT"));  // the folder's names are now kept
  const std::string dir = drives_.HostPath("C:\\BULK");
  constexpr int kFiles = 1500;  // about 48 KB of events
  auto host_name = [&](int i) { return dir + "/Late" + std::to_string(i) + ".Txt"; };
  auto windows_name = [](int i) { return "C:\\BULK\\LATE" + std::to_string(i) + ".TXT"; };
  for (int i = 0; i < kFiles; ++i) TempDrives::WriteHostFile(host_name(i), "");
  // The last change first: it is seen only when every queued one before it has been taken.
  for (int i : {kFiles - 1, kFiles / 2, 0}) EXPECT_TRUE(files_.FileExists(windows_name(i))) << i;
  for (int i = 0; i < kFiles; ++i) fs::remove(host_name(i));
  for (int i : {kFiles - 1, kFiles / 2, 0}) EXPECT_FALSE(files_.FileExists(windows_name(i))) << i;
}

TEST_F(PosixFilesTest, ListsOneNameInEverySpellingAsTheFolderChanges) {
  drives_.WriteFile("C:\\Mixed\\ReadMe.Txt", "1");
  drives_.WriteFile("C:\\Mixed\\readme.txt", "22");
  using Names = std::vector<std::string>;
  EXPECT_EQ(Listing("C:\\MIXED\\README.TXT"), (Names{"ReadMe.Txt", "readme.txt"}));
  // Behind the backend's back, after it keeps the folder's names.
  drives_.WriteFile("C:\\Mixed\\README.TXT", "333");
  fs::remove(drives_.HostPath("C:\\Mixed\\ReadMe.Txt"));
  // A dangling link is listed as the link it is.
  fs::create_symlink("missing", drives_.HostPath("C:\\Mixed\\Readme.txt"));
  EXPECT_EQ(Listing("C:\\Mixed\\readme.txt"), (Names{"README.TXT", "Readme.txt", "readme.txt"}));
  // The same as a pattern that makes the folder be read afresh.
  EXPECT_EQ(Listing("C:\\Mixed\\readme.tx?"), Listing("C:\\Mixed\\readme.txt"));
  SearchRec rec;
  ASSERT_EQ(files_.FindFirst("C:\\Mixed\\Readme.Txt", kAttrAnyFile, rec), 0);
  EXPECT_EQ(rec.size, 3);
  files_.FindClose(rec);
  EXPECT_EQ(Listing("C:\\Mixed\\README"), Names{});
  EXPECT_EQ(Listing("C:\\Missing\\README.TXT"), Names{});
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
  EXPECT_EQ(Listing("C:\\MANY\\*.*", 0).size(), static_cast<std::size_t>(kFiles));
}

TEST_F(PosixFilesTest, SpellsNamesInCodePage437AsUtf8) {
  const std::string name = "C:\\\x82T\x82.TXT";  // "été.TXT"
  ASSERT_TRUE(WriteThrough(name, "summer"));
  EXPECT_EQ(TempDrives::ReadHostFile(drives_.root() + "/drive_c/\xC3\xA9T\xC3\xA9.TXT"), "summer");
  EXPECT_EQ(Listing("C:\\*.*"), std::vector<std::string>{"\x82T\x82.TXT"});
}

// Host names the code page cannot spell, or that hold characters Windows forbids, get 8.3
// aliases: from what the name keeps of A to Z, digits and marks, else from a hash of it;
// numbered apart within the folder and clear of its other names; the same for every call.
TEST_F(PosixFilesTest, GivesUnspellableNamesUniqueStableAliases) {
  const std::string c = drives_.DriveFolder('c');
  // Taken already: the first alias the two "report" names would get.
  TempDrives::WriteHostFile(c + "/REPORT~1.TXT", "plain");
  const std::string hosts[] = {
      "report\xE2\x84\x96"
      "1.txt",  // "report№1.txt"
      "report\xE2\x84\x96"
      "2.txt",
      "a:b.txt",       // a colon: no Windows name
      "\xE4\xB8\xAD",  // nothing an 8.3 name keeps
  };
  for (const std::string& host : hosts) TempDrives::WriteHostFile(c + "/" + host, host);

  const std::vector<std::string> listed = Listing("C:\\*.*");
  ASSERT_EQ(listed.size(), 5u) << ::testing::PrintToString(listed);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "REPORT~2.TXT"), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "REPORT~3.TXT"), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "AB~1.TXT"), 1);
  // Aliases go in the byte order of the host names.
  EXPECT_EQ(ReadThrough("C:\\report~2.txt"), hosts[0]);
  EXPECT_EQ(ReadThrough("C:\\REPORT~3.TXT"), hosts[1]);
  EXPECT_EQ(ReadThrough("C:\\REPORT~1.TXT"), "plain");
  EXPECT_EQ(ReadThrough("C:\\AB~1.TXT"), "a:b.txt");
  const auto hashed = std::find_if(listed.begin(), listed.end(), [](const std::string& name) {
    return name.size() == 6 && name.substr(4) == "~1";
  });
  ASSERT_NE(hashed, listed.end()) << ::testing::PrintToString(listed);
  EXPECT_EQ(ReadThrough("C:\\" + *hashed), hosts[3]);

  // Stable while the process lives: a new name that would have come first in byte order
  // gets a number of its own, and the kept ones do not move.
  TempDrives::WriteHostFile(c + "/report\xE2\x84\x96"
                                "0.txt",
                            "zero");
  const std::vector<std::string> again = Listing("C:\\*.*");
  EXPECT_EQ(std::count(again.begin(), again.end(), "REPORT~4.TXT"), 1);
  EXPECT_EQ(ReadThrough("C:\\REPORT~2.TXT"), hosts[0]);
  EXPECT_EQ(ReadThrough("C:\\REPORT~4.TXT"), "zero");
  // Writing through an alias writes the host file it stands for.
  ASSERT_TRUE(WriteThrough("C:\\REPORT~3.TXT", "rewritten"));
  EXPECT_EQ(TempDrives::ReadHostFile(c + "/" + hosts[1]), "rewritten");
}

// A host path through a folder the code page cannot spell (the program's own, the current
// one) becomes a Windows path through its alias, which leads back to the same host file.
TEST_F(PosixFilesTest, HostPathsThroughUnspellableFoldersAreWindowsPaths) {
  const std::string c = drives_.DriveFolder('c');
  const std::string folder =
      c + "/\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8/setup";
  TempDrives::WriteHostFile(folder + "/DISK1.EXE", "disk1");
  const std::string windows = WindowsPathOf(folder + "/DISK1.EXE");
  EXPECT_EQ(windows.find('?'), std::string::npos) << windows;
  EXPECT_EQ(windows.substr(0, 3), "C:\\") << windows;
  EXPECT_EQ(ReadThrough(windows), "disk1") << windows;
  EXPECT_EQ(WindowsPathOf(folder + "/DISK1.EXE"), windows);
  EXPECT_EQ(HostPathOf(windows), folder + "/DISK1.EXE");
}

TEST_F(PosixFilesTest, MapsHostPathsToTheMostSpecificDrive) {
  const std::string c = drives_.DriveFolder('c');
  fs::create_directories(c + "/GAMES/DOS");
  drives_.MapDrive('g', c + "/GAMES");
  const struct {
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

// ---- Files: what only a POSIX host has -----------------------------------------------------

TEST_F(PosixFilesTest, AFifoIsListedAsAFileButNeverOpened) {
  ASSERT_EQ(::mkfifo(drives_.HostPath("C:\\PIPE").c_str(), 0666), 0);
  EXPECT_LT(files_.OpenRead("C:\\PIPE"), 0);
  EXPECT_LT(files_.OpenReadWrite("C:\\PIPE"), 0);
  EXPECT_FALSE(files_.FileExists("C:\\PIPE"));
  EXPECT_EQ(Listing("C:\\*.*"), std::vector<std::string>{"PIPE"});
  EXPECT_TRUE(files_.DeleteFile("C:\\PIPE"));  // listed as a file, so it can be deleted
}

// ---- Attributes and Windows' read-only rules ------------------------------------------------

TEST_F(PosixFilesTest, ReadOnlyIsTheHostsWritePermission) {
  drives_.WriteFile("C:\\RO.TXT", "keep");
  ASSERT_TRUE(files_.SetAttr("C:\\RO.TXT", kAttrReadOnly | kAttrArchive));
  struct stat st;
  ASSERT_EQ(::stat(drives_.HostPath("C:\\RO.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // Enforced by the backend itself, also for root (file_system_test.cpp runs the rules).
  ASSERT_EQ(::chmod(drives_.HostPath("C:\\RO.TXT").c_str(), 0644), 0);
  EXPECT_EQ(files_.GetAttr("C:\\RO.TXT"), kAttrArchive);
}

TEST_F(PosixFilesTest, KeepsAttributesInDosAttrib) {
  drives_.WriteFile("C:\\F", "x");
  drives_.MakeDir("C:\\D");
  if (!HostKeepsXattrs(drives_.HostPath("C:\\F"))) GTEST_SKIP() << "no user xattrs here";
  static const struct {
    const char* path;
    int set;
    const char* stored;  // user.DOSATTRIB afterwards, "" when there is none
  } cases[] = {
      {"C:\\F", kAttrArchive, ""},
      {"C:\\F", 0, "0x0"},
      {"C:\\F", kAttrHidden | kAttrArchive, "0x22"},
      {"C:\\F", kAttrSystem | kAttrHidden, "0x6"},
      {"C:\\F", kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive, "0x26"},
      {"C:\\F", kAttrArchive | kAttrDirectory | kAttrVolume, ""},
      {"C:\\D", kAttrDirectory, ""},
      {"C:\\D", kAttrDirectory | kAttrArchive, "0x20"},
      {"C:\\D", kAttrHidden | kAttrReadOnly, "0x2"},
      {"C:\\D", 0, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(files_.SetAttr(c.path, c.set)) << c.path << " " << c.set;
    char value[32] = {};
    const ssize_t length =
        ::getxattr(drives_.HostPath(c.path).c_str(), "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ(length < 0 ? "" : std::string(value, length), c.stored) << c.path << " " << c.set;
  }
}

TEST_F(PosixFilesTest, ReadsAttributesWineAndSambaWrote) {
  drives_.WriteFile("C:\\F", "x");
  const std::string host = drives_.HostPath("C:\\F");
  if (!HostKeepsXattrs(host)) GTEST_SKIP() << "no user xattrs here";
  static const struct {
    std::string stored;
    int attr;
  } cases[] = {
      {"0x2", kAttrHidden},
      {"0x22", kAttrHidden | kAttrArchive},
      {"0X4", kAttrSystem},
      {std::string("0x26\0\x03\x00binary", 12), kAttrHidden | kAttrSystem | kAttrArchive},
      {"0x11", 0},             // read-only and folder come from the host, not from the attribute
      {"junk", kAttrArchive},  // not understood: as if there were none
  };
  for (const auto& c : cases) {
    ASSERT_EQ(::setxattr(host.c_str(), "user.DOSATTRIB", c.stored.data(), c.stored.size(), 0), 0);
    EXPECT_EQ(files_.GetAttr("C:\\F"), c.attr) << c.stored;
  }
}

// The attributes read through an open handle follow every change of the file, by name or
// behind the backend's back, while reads of another file come in between.
TEST_F(PosixFilesTest, AttributesThroughAHandleFollowEveryChange) {
  drives_.WriteFile("C:\\F", "x");
  drives_.WriteFile("C:\\G", "y");
  const std::string host = drives_.HostPath("C:\\F");
  if (!HostKeepsXattrs(host)) GTEST_SKIP() << "no user xattrs here";
  ASSERT_TRUE(files_.SetAttr("C:\\G", kAttrSystem));
  const int f = files_.OpenRead("C:\\F");
  const int g = files_.OpenRead("C:\\G");
  ASSERT_GE(f, 0);
  ASSERT_GE(g, 0);
  EXPECT_EQ(files_.GetFileAttr(f), kAttrArchive);
  EXPECT_EQ(files_.GetFileAttr(f), kAttrArchive);
  const std::function<void()> changes[] = {
      [&] { ASSERT_EQ(::setxattr(host.c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0); },
      [&] { ASSERT_TRUE(files_.SetAttr("C:\\F", kAttrHidden | kAttrArchive)); },
      [&] { ASSERT_EQ(::removexattr(host.c_str(), "user.DOSATTRIB"), 0); },
      [&] { ASSERT_EQ(::chmod(host.c_str(), 0444), 0); },
  };
  const int after[] = {kAttrHidden, kAttrHidden | kAttrArchive, kAttrArchive,
                       kAttrReadOnly | kAttrArchive};
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    changes[i]();
    EXPECT_EQ(files_.GetFileAttr(f), after[i]) << "after change " << i;
    EXPECT_EQ(files_.GetFileAttr(g), kAttrSystem) << "after change " << i;
  }
  files_.Close(f);
  files_.Close(g);
  ASSERT_EQ(::chmod(host.c_str(), 0644), 0);
}

TEST_F(PosixFilesTest, CreateLeavesOnlyTheArchiveBit) {
  drives_.WriteFile("C:\\F", "x");
  if (!HostKeepsXattrs(drives_.HostPath("C:\\F"))) GTEST_SKIP() << "no user xattrs here";
  ASSERT_TRUE(files_.SetAttr("C:\\F", kAttrHidden | kAttrSystem));
  ASSERT_TRUE(WriteThrough("C:\\F", "new"));
  EXPECT_EQ(files_.GetAttr("C:\\F"), kAttrArchive);
}

TEST_F(PosixFilesTest, CreateMakesAPlainFileAlsoInPlaceOfADanglingLink) {
  ASSERT_TRUE(WriteThrough("C:\\NEW.BIN", "new"));
  EXPECT_EQ(files_.GetAttr("C:\\NEW.BIN"), kAttrArchive);
  // A dangling link is a name of its own: the new file takes its place, none is made where
  // it points.
  const std::string link = drives_.HostPath("C:\\LINK.BIN");
  ASSERT_EQ(::symlink("target.bin", link.c_str()), 0);
  EXPECT_FALSE(files_.FileExists("C:\\LINK.BIN"));
  ASSERT_TRUE(WriteThrough("C:\\LINK.BIN", "instead"));
  EXPECT_EQ(drives_.ReadFile("C:\\target.bin"), std::nullopt);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
  EXPECT_EQ(drives_.ReadFile("C:\\LINK.BIN"), "instead");
}

TEST_F(PosixFilesTest, SetAttrRewritesOnlyWhatDiffers) {
  drives_.WriteFile("C:\\F", "x");
  const std::string host = drives_.HostPath("C:\\F");
  if (!HostKeepsXattrs(host)) GTEST_SKIP() << "no user xattrs here";
  static const struct {
    std::string stored;  // user.DOSATTRIB before and after, "" for none
    mode_t mode;         // permissions before and after
    int set;
    std::string stored_after;
    mode_t mode_after;
  } cases[] = {
      {"", 0644, kAttrArchive, "", 0644},
      {"0x22", 0644, kAttrHidden | kAttrArchive, "0x22", 0644},
      {std::string("0x22\0\x01\x02", 7), 0644, kAttrHidden | kAttrArchive, "0x22", 0644},
      {"0x22", 0444, kAttrReadOnly | kAttrHidden | kAttrArchive, "0x22", 0444},
      {"0x22", 0444, kAttrHidden | kAttrArchive, "0x22", 0644},  // only the mode changes
      {"0x22", 0640, kAttrReadOnly | kAttrHidden | kAttrArchive, "0x22", 0440},
      {"0x2", 0444, kAttrReadOnly | kAttrHidden | kAttrArchive, "0x22", 0444},
      {"0x2", 0444, kAttrReadOnly | kAttrArchive, "", 0444},
      {"", 0444, kAttrSystem, "0x4", 0644},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(host.c_str(), 0644), 0);
    if (c.stored.empty()) {
      ::removexattr(host.c_str(), "user.DOSATTRIB");
    } else {
      ASSERT_EQ(::setxattr(host.c_str(), "user.DOSATTRIB", c.stored.data(), c.stored.size(), 0), 0);
    }
    ASSERT_EQ(::chmod(host.c_str(), c.mode), 0);
    const std::string label = c.stored + " " + std::to_string(c.mode) + " " + std::to_string(c.set);
    EXPECT_TRUE(files_.SetAttr("C:\\F", c.set)) << label;
    char value[32] = {};
    const ssize_t length = ::getxattr(host.c_str(), "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ(length < 0 ? "" : std::string(value, length), c.stored_after) << label;
    struct stat st;
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode_after) << label;
  }
}

// ---- Dates -----------------------------------------------------------------------------------

TEST_F(PosixFilesTest, AHostDateOutsideTheFormatsYearsIsNone) {
  drives_.WriteFile("C:\\DATED", "x");
  const std::string host = drives_.HostPath("C:\\DATED");
  const struct timespec old_times[2] = {{0, UTIME_OMIT}, {315'532'800 - 86'400 * 400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), old_times, 0), 0);
  const int reader = files_.OpenRead("C:\\DATED");
  EXPECT_EQ(files_.GetFileDate(reader), kNoDate);
  files_.Close(reader);
}

// The date of one MS-DOS value set under two time zones lands on host times the zones' offset
// apart: the conversion follows TZ, however often the same value was converted before.
TEST_F(PosixFilesTest, DatesFollowTheTimeZone) {
  const char* saved = ::getenv("TZ");
  const std::optional<std::string> saved_zone =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  const DosDateTime date = (20 << 25) | (6 << 21) | (15 << 16) | (12 << 11);  // 2000-06-15 12:00
  drives_.WriteFile("C:\\ZONED", "x");
  const std::string host = drives_.HostPath("C:\\ZONED");
  auto set_in = [&](const char* zone) -> time_t {
    ::setenv("TZ", zone, 1);
    ::tzset();
    const int handle = files_.OpenReadWrite("C:\\ZONED");
    EXPECT_TRUE(files_.SetFileDate(handle, date)) << zone;
    EXPECT_EQ(files_.GetFileDate(handle), date) << zone;
    files_.Close(handle);
    struct stat st;
    EXPECT_EQ(::stat(host.c_str(), &st), 0);
    return st.st_mtime;
  };
  const time_t utc = set_in("UTC0");
  const time_t utc_again = set_in("UTC0");
  const time_t five_west = set_in("EST5");
  const time_t utc_last = set_in("UTC0");
  if (saved_zone.has_value()) {
    ::setenv("TZ", saved_zone->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_EQ(utc_again, utc);
  EXPECT_EQ(five_west - utc, 5 * 3600);
  EXPECT_EQ(utc_last, utc);
}

// ---- Listings --------------------------------------------------------------------------------

TEST_F(PosixFilesTest, ListsInNameOrderWithoutRegardToCase) {
  for (const char* name : {"A:\\b.txt", "A:\\C.TXT", "A:\\a.TXT", "A:\\SUB\\Z", "A:\\SUB\\y"}) {
    drives_.WriteFile(name, "x");
  }
  EXPECT_EQ(Listing("A:\\*.*"), (std::vector<std::string>{"a.TXT", "b.txt", "C.TXT", "SUB"}));
  EXPECT_EQ(Listing("A:\\SUB\\*.*"), (std::vector<std::string>{".", "..", "y", "Z"}));
}

TEST_F(PosixFilesTest, AListingIsASnapshotOfItsStart) {
  drives_.WriteFile("A:\\ONE", "1");
  drives_.WriteFile("A:\\TWO", "2");
  SearchRec rec;
  ASSERT_EQ(files_.FindFirst("A:\\*.*", kAttrAnyFile, rec), 0);
  EXPECT_EQ(rec.name, "ONE");
  EXPECT_TRUE(files_.DeleteFile("A:\\TWO"));  // deleting while listing, as the floppy walk does
  ASSERT_EQ(files_.FindNext(rec), 0);
  EXPECT_EQ(rec.name, "TWO");
  EXPECT_NE(files_.FindNext(rec), 0);
  files_.FindClose(rec);
}

// ---- Drives: the dosdevices folder -----------------------------------------------------------

TEST_F(PosixFilesTest, FollowsTheDosDevicesVariable) {
  drives_.WriteFile("C:\\FIRST", "1");
  EXPECT_EQ(DosDevicesDir(), drives_.dosdevices());
  {
    TempDrives other("c");
    other.WriteFile("C:\\SECOND", "2");
    EXPECT_FALSE(files_.FileExists("C:\\FIRST"));
    EXPECT_TRUE(files_.FileExists("C:\\SECOND"));
  }
  EXPECT_TRUE(files_.FileExists("C:\\FIRST"));
  // A change of the variable alone is noticed too.
  TempDrives third("c");
  third.WriteFile("C:\\THIRD", "3");
  ::setenv("TABRIVANT_DOSDEVICES", drives_.dosdevices().c_str(), 1);
  EXPECT_TRUE(files_.FileExists("C:\\FIRST"));
  ::setenv("TABRIVANT_DOSDEVICES", third.dosdevices().c_str(), 1);
  EXPECT_TRUE(files_.FileExists("C:\\THIRD"));
}

TEST(PosixDefaultDrivesTest, MakesAPerUserFolderOnFirstUse) {
  TempDrives scratch("");
  const std::string data = scratch.root() + "/xdg";
  const char* saved_xdg = ::getenv("XDG_DATA_HOME");
  const std::optional<std::string> xdg =
      saved_xdg != nullptr ? std::optional<std::string>(saved_xdg) : std::nullopt;
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::unsetenv("TABRIVANT_DOSDEVICES");
  ResetPosixFileSystem();

  FileSystem& files = NativeFiles();
  EXPECT_EQ(DosDevicesDir(), data + "/tabrivant/dosdevices");
  EXPECT_EQ(fs::read_symlink(data + "/tabrivant/dosdevices/c:"), "../drive_c");
  EXPECT_EQ(fs::read_symlink(data + "/tabrivant/dosdevices/z:"), "/");
  EXPECT_TRUE(files.CreateDir("C:\\TABRIVAN"));
  EXPECT_TRUE(fs::is_directory(data + "/tabrivant/drive_c/TABRIVAN"));
  EXPECT_EQ(HostPathOf("Z:\\etc"), "/etc");

  if (xdg.has_value()) {
    ::setenv("XDG_DATA_HOME", xdg->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  ::setenv("TABRIVANT_DOSDEVICES", scratch.dosdevices().c_str(), 1);  // scratch restores it
}

}  // namespace
}  // namespace platform
