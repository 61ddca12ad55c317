// The Win32 file services' names for host names outside the ANSI code page, and their links,
// under Wine. Wine always makes short names; UseShortNames(false) stands for a volume that
// keeps none (NTFS with short names off, ReFS, a Dev Drive), where the program's own aliases
// must reach the same files. Wine makes no reparse points: the link decision is tested as a
// table of attributes and tags.
#include "platform/files/host_names_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/floppy_image.h"
#include "platform/files/host_path.h"
#include "platform/files/windows_path.h"
#include "platform/testing/temp_drives.h"

namespace platform::win32 {
namespace {

using platform::testing::TempDrives;

// Tags of reparse points that are no links (winnt.h values).
constexpr DWORD kTagCloud = 0x9000001A;
constexpr DWORD kTagCloud6 = 0x9000601A;
constexpr DWORD kTagDedup = 0x80000013;
constexpr DWORD kTagAppExecLink = 0x8000001B;
constexpr DWORD kTagWslSymlink = 0xA000001D;
// FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS, which this winnt.h lacks.
constexpr DWORD kRecallOnDataAccess = 0x00400000;

TEST(Win32Links, OnlySymbolicLinksAndJunctionsAreLinks) {
  const struct {
    const char* what;
    DWORD attributes;
    std::optional<DWORD> tag;
    int expected;
  } kCases[] = {
      {"plain file", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0,
       kAttrArchive | kAttrReadOnly},
      {"NTFS bits only", FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_COMPRESSED, 0, 0},
      {"symbolic link to a file", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE,
       IO_REPARSE_TAG_SYMLINK, kAttrArchive | kAttrReparsePoint},
      {"symbolic link to a folder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY,
       IO_REPARSE_TAG_SYMLINK, kAttrDirectory | kAttrReparsePoint},
      {"junction", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY,
       IO_REPARSE_TAG_MOUNT_POINT, kAttrDirectory | kAttrReparsePoint},
      {"cloud-file placeholder",
       FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_OFFLINE |
           kRecallOnDataAccess,
       kTagCloud6, kAttrArchive},
      {"cloud-file folder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, kTagCloud,
       kAttrDirectory},
      {"deduplicated file",
       FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SPARSE_FILE,
       kTagDedup, kAttrArchive},
      {"app execution alias", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE,
       kTagAppExecLink, kAttrArchive},
      {"WSL symbolic link", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, kTagWslSymlink,
       kAttrArchive},
      {"hidden system reparse point",
       FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, kTagDedup,
       kAttrHidden | kAttrSystem},
      {"reparse point whose tag cannot be read",
       FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, std::nullopt,
       kAttrArchive | kAttrReparsePoint},
      {"a tag without the reparse bit is no link", FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_SYMLINK,
       kAttrArchive},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DosAttributes(c.attributes, c.tag), c.expected) << c.what;
  }
}

// Host names no single-byte code page spells: Polish (outside 1252) and CJK.
constexpr char kPolishFile[] = "\xC5\x81\xC3\xB3\x64\xC5\xBA.txt";     // Łódź.txt
constexpr char kPolishFolder[] = "\xC5\x81\xC3\xB3\x64\xC5\xBA";       // Łódź
constexpr char kCjkFile[] = "\xE6\x9D\xB1\xE4\xBA\xAC.txt";            // 東京.txt
constexpr char kCjkFolder[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
constexpr char kUnknown[] = "\xD0\x9D\xD0\xB8\xD0\xB3";                // Ниг

// Short names used, or not (a volume that keeps none), while it lives.
class ShortNamesUsed {
 public:
  explicit ShortNamesUsed(bool use) { UseShortNames(use); }
  ~ShortNamesUsed() { UseShortNames(true); }
  ShortNamesUsed(const ShortNamesUsed&) = delete;
  ShortNamesUsed& operator=(const ShortNamesUsed&) = delete;
};

class Win32NamesTest : public ::testing::TestWithParam<bool> {
 protected:
  Win32NamesTest() : short_names_(GetParam()), drives_("c") {
    for (const char* name : {kPolishFile, kCjkFile}) {
      TempDrives::WriteUtf8HostFile(drives_.DriveFolder('c'), name,
                                    std::string("bytes of ") + name);
    }
    TempDrives::WriteUtf8HostFile(drives_.DriveFolder('c'),
                                  std::string(kPolishFolder) + "/DISK1.EXE", "disk one");
    TempDrives::WriteUtf8HostFile(drives_.DriveFolder('c'),
                                  std::string(kCjkFolder) + "/" + kCjkFile, "inner");
  }

  // The name C:\ lists for host entry `utf8`: the volume's short name, or (short names not
  // used) the alias the program hands out, in the byte order of the names that need one.
  std::string Expected(const char* utf8) const {
    if (GetParam()) {
      WIN32_FIND_DATAW entry;
      const HANDLE find = ::FindFirstFileW((L"C:\\" + win32::WideOfUtf8(utf8)).c_str(), &entry);
      EXPECT_NE(find, INVALID_HANDLE_VALUE) << utf8;
      if (find == INVALID_HANDLE_VALUE) return "";
      ::FindClose(find);
      return *ExactAnsi(entry.cAlternateFileName);
    }
    // Łódź, Łódź.txt, 日本語, 東京.txt in UTF-8 byte order.
    if (std::string_view(utf8) == kPolishFolder) return "D~1";
    if (std::string_view(utf8) == kPolishFile) return "D~1.TXT";
    const auto none = [](const std::string&) { return false; };
    return ShortAlias(utf8, none);
  }

  std::vector<std::string> List(const std::string& pattern) {
    std::vector<std::string> names;
    SearchRec rec;
    for (int s = Files().FindFirst(pattern, kAttrAnyFile, rec); s == 0; s = Files().FindNext(rec)) {
      if (rec.name != "." && rec.name != "..") names.push_back(rec.name);
    }
    Files().FindClose(rec);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Read(const std::string& path) {
    const int handle = Files().OpenRead(path);
    if (handle < 0) return "<cannot open " + path + ">";
    std::string bytes(64, '\0');
    const int got = Files().Read(handle, bytes.data(), static_cast<int>(bytes.size()));
    Files().Close(handle);
    return got < 0 ? "<cannot read>" : bytes.substr(0, static_cast<std::size_t>(got));
  }

  ShortNamesUsed short_names_;
  TempDrives drives_;
};

// Every name is listed in 8.3 form and reached through it, in any case: read, deleted, made the
// current folder; the program's own path and the command line give the same spelling.
TEST_P(Win32NamesTest, ReachesNamesOutsideTheCodePage) {
  const std::string polish_file = Expected(kPolishFile);
  const std::string cjk_file = Expected(kCjkFile);
  const std::string polish_folder = Expected(kPolishFolder);
  const std::string cjk_folder = Expected(kCjkFolder);
  std::vector<std::string> expected = {polish_file, cjk_file, polish_folder, cjk_folder};
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(List("C:\\*.*"), expected);
  EXPECT_EQ(List("C:\\" + polish_file), std::vector<std::string>{polish_file});

  EXPECT_EQ(Read("C:\\" + polish_file), std::string("bytes of ") + kPolishFile);
  EXPECT_EQ(Read("C:\\" + cjk_file), std::string("bytes of ") + kCjkFile);
  std::string lower = "c:\\" + polish_folder + "\\disk1.exe";
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  EXPECT_EQ(Read(lower), "disk one");
  EXPECT_EQ(List("C:\\" + polish_folder + "\\*.*"), std::vector<std::string>{"DISK1.EXE"});
  const std::string inner = "C:\\" + cjk_folder + "\\" + Expected(kCjkFile);
  EXPECT_EQ(Read(inner), "inner") << inner;

  ASSERT_TRUE(Files().SetCurrentDir("C:\\" + polish_folder));
  EXPECT_EQ(Files().GetCurrentDir(), "C:\\" + polish_folder);
  EXPECT_EQ(Read("DISK1.EXE"), "disk one");
  EXPECT_EQ(Files().GetDriveDir('C'), "C:\\" + polish_folder);
  ASSERT_TRUE(Files().SetCurrentDir("C:\\"));

  EXPECT_EQ(Names().ProgramPathOf(L"C:\\" + win32::WideOfUtf8(kPolishFolder) + L"\\DISK1.EXE"),
            "C:\\" + polish_folder + "\\DISK1.EXE");
  // The command line: an existing path by its spelling here, with "--x=" too; a text the code
  // page lacks and that names nothing with "?" for each missing letter.
  const std::wstring command_line =
      L"SETUP.EXE --source \"C:\\" + win32::WideOfUtf8(kPolishFolder) + L"\" --floppy-images=C:\\" +
      win32::WideOfUtf8(kCjkFolder) + L" 5.0 C:\\" + win32::WideOfUtf8(kUnknown);
  const std::vector<std::string> args = ArgumentsOf(command_line.c_str());
  EXPECT_EQ(args,
            (std::vector<std::string>{"--source", "C:\\" + polish_folder,
                                      "--floppy-images=C:\\" + cjk_folder, "5.0", "C:\\???"}));
  EXPECT_EQ(CommandLinePath(args[1]), "C:\\" + polish_folder);
  EXPECT_EQ(CommandLinePath(polish_folder + "\\"), "C:\\" + polish_folder);
  // A folder chooser's pick, in UTF-8.
  EXPECT_EQ(ChosenPath(std::string("C:\\") + kCjkFolder + "\\"), "C:\\" + cjk_folder);

  // Deleting through the names removes the host files.
  EXPECT_TRUE(Files().DeleteFile("C:\\" + polish_file));
  EXPECT_TRUE(Files().DeleteFile(inner));
  EXPECT_TRUE(Files().RemoveDir("C:\\" + cjk_folder));
  EXPECT_EQ(::GetFileAttributesW((L"C:\\" + win32::WideOfUtf8(kPolishFile)).c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(::GetFileAttributesW((L"C:\\" + win32::WideOfUtf8(kCjkFolder)).c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(List("C:\\*.*"), (std::vector<std::string>{std::min(cjk_file, polish_folder),
                                                       std::max(cjk_file, polish_folder)}));
}

// Files named on the command line: to be appended to (SETUP.EXE --log), a new one whose name
// the code page cannot spell made with its real name; to be read (the disk-set tool's inputs),
// an existing one reached by the spelling the command line gave it, even an alias of the
// program's own.
TEST_P(Win32NamesTest, AppendsToAndReadsFilesNamedOutsideTheCodePage) {
  const std::wstring made = L"C:\\" + win32::WideOfUtf8(kUnknown) + L".log";
  const std::wstring existing = L"C:\\" + win32::WideOfUtf8(kPolishFile);
  const std::vector<std::string> args =
      ArgumentsOf((L"SETUP.EXE --log " + made + L" --log=" + existing + L" C:\\" +
                   win32::WideOfUtf8(kPolishFolder))
                      .c_str());
  ASSERT_EQ(args,
            (std::vector<std::string>{"--log", "C:\\???.log", "--log=C:\\" + Expected(kPolishFile),
                                      "C:\\" + Expected(kPolishFolder)}));
  const std::string existing_spelled = args[2].substr(std::string("--log=").size());
  for (const std::string& name : {args[1], existing_spelled}) {
    std::FILE* file = AppendToCommandLineFile(name);
    ASSERT_NE(file, nullptr) << name;
    EXPECT_GE(std::fputs(" appended", file), 0);
    EXPECT_EQ(std::fclose(file), 0);
  }
  std::string why;
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{args[1], " appended"},
        {existing_spelled, std::string("bytes of ") + kPolishFile + " appended"}}) {
    SCOPED_TRACE(name);
    const std::optional<CommandLineFile> read = ReadCommandLineFile(name, why);
    ASSERT_TRUE(read.has_value()) << why;
    EXPECT_EQ(read->bytes, bytes);
    const std::time_t age = std::time(nullptr) - read->written;
    EXPECT_TRUE(read->written > 0 && age >= -2 && age < 600) << read->written;
  }
  EXPECT_FALSE(ReadCommandLineFile(args[3], why).has_value());
  EXPECT_EQ(why, "it is a folder");
}

// Folders named on the command line for floppy images (SETUP.EXE --floppy-images, the disk-set
// tool's SETDIR and OUTDIR): an existing one in the program's spelling, a missing one made with
// its real name, never a literal alias; the image files made, renamed, opened and removed there
// through the same names.
TEST_P(Win32NamesTest, FloppyImagesInFoldersOutsideTheCodePage) {
  const std::string polish_folder = "C:\\" + Expected(kPolishFolder);
  const std::wstring command_line =
      L"tabrivant-diskset floppies C:\\" + win32::WideOfUtf8(kPolishFolder) + L" C:\\" +
      win32::WideOfUtf8(kCjkFolder) + L"\\" + win32::WideOfUtf8(kPolishFolder) + L" C:\\" +
      win32::WideOfUtf8(kUnknown) + L" C:\\" + win32::WideOfUtf8(kPolishFolder) + L"\\DISK1.EXE " +
      win32::WideOfUtf8(kPolishFolder) + L"\\" + win32::WideOfUtf8(kUnknown);
  const std::vector<std::string> args = ArgumentsOf(command_line.c_str());
  ASSERT_EQ(args.size(), 6u);
  std::string why;
  EXPECT_EQ(CommandLineFolder(args[1], MissingFolder::kRefuse, why), polish_folder);
  EXPECT_EQ(CommandLineFolder(args[3], MissingFolder::kRefuse, why), "");
  EXPECT_EQ(why, "no such folder C:\\???");
  EXPECT_EQ(CommandLineFolder(args[4], MissingFolder::kMake, why), "");
  EXPECT_EQ(why, polish_folder + "\\DISK1.EXE is not a folder");
  // The program's own spelling of an existing folder, and a missing one below it (relative).
  ASSERT_TRUE(Files().SetCurrentDir("C:\\"));
  EXPECT_EQ(CommandLineFolder(polish_folder, MissingFolder::kRefuse, why), polish_folder);
  const std::string below = CommandLineFolder(args[5], MissingFolder::kMake, why);
  EXPECT_EQ(below.rfind(polish_folder + "\\", 0), 0u) << below << " " << why;
  EXPECT_NE(::GetFileAttributesW(
                (L"C:\\" + win32::WideOfUtf8(kPolishFolder) + L"\\" + win32::WideOfUtf8(kUnknown))
                    .c_str()),
            INVALID_FILE_ATTRIBUTES);

  // Two names made: 日本語 exists, Łódź below it does not.
  const std::string out = CommandLineFolder(args[2], MissingFolder::kMake, why);
  ASSERT_FALSE(out.empty()) << why;
  ASSERT_EQ(out.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789~_-:\\"), std::string::npos)
      << out;
  const std::wstring host_out =
      L"C:\\" + win32::WideOfUtf8(kCjkFolder) + L"\\" + win32::WideOfUtf8(kPolishFolder);
  EXPECT_EQ(Names().ProgramPathOf(host_out), out);
  const std::string image = HostFileIn(out, "DISK1.IMG");
  std::string scratch;
  ASSERT_TRUE(MakeScratchFloppyImage(out, "DISK1.IMG", scratch).ok()) << out;
  ASSERT_TRUE(ReplaceHostFile(scratch, image).ok()) << scratch << " -> " << image;
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(
      ::GetFileAttributesExW((host_out + L"\\DISK1.IMG").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, static_cast<DWORD>(kFloppyImageBytes));
  EXPECT_TRUE(PrepareFloppyImage(image).ok());
  EXPECT_EQ(OpenFloppyImage(image, 'A')->DiskSize('A'), kFloppyDataBytes);
  // Only the real names are on the host, each folder holding what was made in it.
  const auto host_names = [](const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(
      host_names(L"C:\\" + win32::WideOfUtf8(kCjkFolder)),
      (std::vector<std::wstring>{win32::WideOfUtf8(kPolishFolder), win32::WideOfUtf8(kCjkFile)}));
  EXPECT_EQ(host_names(host_out), std::vector<std::wstring>{L"DISK1.IMG"});
  RemoveHostFile(image);
  EXPECT_EQ(host_names(host_out), std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(ShortNames, Win32NamesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Used" : "Absent";
                         });

}  // namespace
}  // namespace platform::win32
