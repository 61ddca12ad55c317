// Names outside the ANSI code page in the Windows build, under Wine: a floppy holding
// "Łódź.txt" and a CJK name is cleared, and the disk set is read from a folder of such a name,
// found by the program's own path or named by --source. Each with the volume's short names and
// without them (platform/files/host_names_win32.h: a volume that keeps none, as Wine always
// makes them).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "diskset/state.h"
#include "diskset/writer.h"
#include "platform/files/file_system.h"
#include "platform/files/floppy_image.h"
#include "platform/files/host_names_win32.h"
#include "platform/files/host_path.h"
#include "platform/files/paths.h"
#include "platform/files/scoped_handle_win32.h"
#include "platform/testing/temp_drives.h"
#include "platform/widgets/ui_headless.h"
#include "wizard/sample_disk_set.h"
#include "wizard/wizard_test_support.h"

namespace wizard {
namespace {

using platform::headless::BoxReply;
using platform::testing::TempDrives;
using testing::WizardHarness;

constexpr char kNotEmpty[] =
    "Floppy drive A: is not empty.  Do you want to\rdelete ALL files from diskette and continue?";

// Short names used, or not, while it lives.
class ShortNamesUsed {
 public:
  explicit ShortNamesUsed(bool use) { platform::win32::UseShortNames(use); }
  ~ShortNamesUsed() { platform::win32::UseShortNames(true); }
  ShortNamesUsed(const ShortNamesUsed&) = delete;
  ShortNamesUsed& operator=(const ShortNamesUsed&) = delete;
};

// The names of host folder `folder`'s entries, in UTF-16.
std::vector<std::wstring> HostNames(const std::string& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(platform::win32::WideOfUtf8(folder))) {
    names.push_back(entry.path().filename().wstring());
  }
  return names;
}

enum class Found { kByProgramPath, kBySourceOption };

TEST(NamesOutsideTheCodePage, ReadsTheDiskSetThereAndClearsAFloppyHoldingThem) {
  // Łódź and 東京
  const std::string kFolders[] = {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xE6\x9D\xB1\xE4\xBA\xAC"};
  for (const bool short_names : {true, false}) {
    for (const std::string& folder : kFolders) {
      for (const Found found : {Found::kByProgramPath, Found::kBySourceOption}) {
        SCOPED_TRACE(std::string(short_names ? "short names, " : "no short names, ") + folder +
                     (found == Found::kByProgramPath ? ", program's folder" : ", --source"));
        ShortNamesUsed used(short_names);
        WizardHarness w;
        // The disk set only in E:\<folder>\.
        const std::string disk1 = *w.drives().ReadFile("E:\\WIZ\\DISK1.EXE");
        for (const char* name : {"DISK1.EXE", "DISK2.BIN", "DISK3.BIN"}) {
          const std::string from = std::string("E:\\WIZ\\") + name;
          TempDrives::WriteUtf8HostFile(w.drives().DriveFolder('e'), folder + "/" + name,
                                        *w.drives().ReadFile(from));
          ASSERT_TRUE(platform::Files().DeleteFile(from)) << from;
        }
        const std::wstring host_folder = L"E:\\" + platform::win32::WideOfUtf8(folder);
        std::string spelled;
        if (found == Found::kByProgramPath) {
          const std::string program =
              platform::win32::Names().ProgramPathOf(host_folder + L"\\SETUP.EXE");
          ASSERT_FALSE(program.empty());
          w.faults().SetProgramPath(program);
          spelled = program.substr(0, program.rfind('\\'));
        } else {
          const std::wstring command_line = L"SETUP.EXE --source " + host_folder;
          const std::vector<std::string> args = platform::win32::ArgumentsOf(command_line.c_str());
          ASSERT_EQ(args.size(), 2u);
          SourceFolder = platform::CommandLinePath(args[1]);
          spelled = SourceFolder;
        }
        ASSERT_EQ(spelled.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789~_-:\\"),
                  std::string::npos)
            << spelled;

        // A floppy holding names outside the code page, in its root and in a folder.
        const std::string floppy = w.drives().DriveFolder('a');
        TempDrives::WriteUtf8HostFile(floppy, "\xC5\x81\xC3\xB3\x64\xC5\xBA.txt", "old");
        TempDrives::WriteUtf8HostFile(floppy, "\xE6\x9D\xB1\xE4\xBA\xAC.txt", "old");
        TempDrives::WriteUtf8HostFile(floppy, folder + "/" + folder + ".dat", "old");

        w.Start();
        ASSERT_EQ(w.BoxTexts(), std::vector<std::string>{});
        EXPECT_EQ(diskset::SourceDir, spelled + "\\");
        ASSERT_TRUE(w.Next());  // 0 -> 2
        ASSERT_TRUE(w.Next());  // 2 -> 4
        ASSERT_EQ(CurrentStep, 4);
        platform::headless::QueueBoxReply(BoxReply::kYes);
        ASSERT_TRUE(w.Next());  // writes update floppy 1
        EXPECT_EQ(CurrentStep, 5);
        EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{kNotEmpty});
        EXPECT_EQ(HostNames(floppy), std::vector<std::wstring>{L"INSTALL.EXE"});
        EXPECT_EQ(w.drives().ReadFile("A:\\INSTALL.EXE"), disk1);
        SourceFolder.clear();
      }
    }
  }
}

// The host size of the file `host`, or -1 when it is no file.
std::int64_t HostFileSize(const std::wstring& host) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(host.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Łódź, 東京
constexpr char kPolish[] = "\xC5\x81\xC3\xB3\x64\xC5\xBA";
constexpr char kCjk[] = "\xE6\x9D\xB1\xE4\xBA\xAC";

// SETUP.EXE --floppy-images FOLDER as app/main.cpp takes it: the argument in the program's
// spelling (CommandLineArguments), the folder made when missing (CommandLineFolder), the images
// written there. The images land in the real host folder, never in one named by an alias.
TEST(NamesOutsideTheCodePage, WritesFloppyImagesIntoAFolderOfSuchAName) {
  const struct {
    const char* what;
    bool exists;           // E:\Łódź is there before the start
    bool by_program_name;  // E:\Łódź named in the program's spelling (short name or alias)
    std::wstring below;    // the image folder below E:\Łódź, "" for E:\Łódź itself
  } kCases[] = {
      {"existing", true, false, L""},
      {"missing", false, false, L""},
      {"missing, two names", false, false, L"\\" + platform::win32::WideOfUtf8(kCjk)},
      {"existing, by the program's name", true, true, L""},
      {"missing below the program's name", true, true, L"\\" + platform::win32::WideOfUtf8(kCjk)},
  };
  const std::wstring polish = L"E:\\" + platform::win32::WideOfUtf8(kPolish);
  for (const bool short_names : {true, false}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(short_names ? "short names, " : "no short names, ") + c.what);
      ShortNamesUsed used(short_names);
      WizardHarness w;
      if (c.exists) {
        ASSERT_TRUE(::CreateDirectoryW(polish.c_str(), nullptr));
      }
      const std::wstring named =
          c.by_program_name
              ? platform::win32::WideOfUtf8(platform::win32::Names().ProgramPathOf(polish))
              : polish;
      const std::wstring command_line = L"SETUP.EXE --floppy-images \"" + named + c.below + L"\"";
      const std::vector<std::string> args = platform::win32::ArgumentsOf(command_line.c_str());
      ASSERT_EQ(args.size(), 2u);
      std::string why;
      const std::string folder =
          platform::CommandLineFolder(args[1], platform::MissingFolder::kMake, why);
      ASSERT_FALSE(folder.empty()) << why;
      SetFloppyImageFolder(folder);

      w.Start();
      ASSERT_TRUE(w.Next());  // 0 -> 2
      ASSERT_TRUE(w.Next());  // 2 -> 4
      ASSERT_TRUE(w.Next());  // writes update floppy 1 into a blank DISK1.IMG
      EXPECT_EQ(CurrentStep, 5);
      EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{});
      // The image the folder's spelling names is the one written, INSTALL.EXE on it.
      EXPECT_TRUE(platform::OpenFloppyImage(platform::HostFileIn(folder, "DISK1.IMG"), 'B')
                      ->FileExists("B:\\INSTALL.EXE"));
      EXPECT_EQ(HostFileSize(polish + c.below + L"\\DISK1.IMG"), platform::kFloppyImageBytes);
      // No folder was made under an alias's spelling.
      const std::vector<std::wstring> on_e = HostNames(w.drives().DriveFolder('e'));
      EXPECT_EQ(std::count(on_e.begin(), on_e.end(), platform::win32::WideOfUtf8(kPolish)), 1);
      for (const std::wstring& name : on_e) EXPECT_EQ(name.find(L'~'), std::wstring::npos);
      SetFloppyImageFolder("");
    }
  }
}

// tabrivant-diskset floppies SETDIR OUTDIR run as a program, the disk set in E:\Łódź and the
// images into E:\Łódź\東京, made by the tool. With the volume's short names only: the program
// cannot be given the test's seam.
TEST(NamesOutsideTheCodePage, DisksetToolWritesFloppyImagesIntoSuchAFolder) {
  const std::string tool =
      platform::JustPathname(platform::Files().ProgramPath()) + "\\tabrivant-diskset.exe";
  ASSERT_TRUE(platform::Files().FileExists(tool)) << tool << " is built beside the tests";
  // Only E: is the test's: the program needs Wine's own C: to start.
  TempDrives drives("e");
  const std::wstring set = L"E:\\" + platform::win32::WideOfUtf8(kPolish);
  ASSERT_TRUE(::CreateDirectoryW(set.c_str(), nullptr));
  const testing::SampleDiskSet sample;
  ASSERT_TRUE(diskset::WriteDiskSet(platform::win32::Names().ProgramPathOf(set) + "\\",
                                    sample.Image(1), sample.Image(2), sample.Image(3)));
  const std::wstring out = set + L"\\" + platform::win32::WideOfUtf8(kCjk);
  std::wstring command_line = L"tabrivant-diskset.exe floppies " + set + L" " + out;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(::CreateProcessW(platform::win32::WideOf(tool).c_str(), command_line.data(), nullptr,
                               nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                               &process));
  const platform::win32::ScopedHandle process_handle(process.hProcess);
  const platform::win32::ScopedHandle thread_handle(process.hThread);
  ASSERT_EQ(::WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
  DWORD exit_code = 1;
  ::GetExitCodeProcess(process.hProcess, &exit_code);
  ASSERT_EQ(exit_code, 0u);
  std::vector<std::wstring> names = HostNames(platform::win32::Utf8Of(out));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"DISK1.IMG", L"DISK2.IMG", L"DISK3.IMG"}));
  for (const wchar_t* name : {L"\\DISK1.IMG", L"\\DISK2.IMG", L"\\DISK3.IMG"}) {
    EXPECT_EQ(HostFileSize(out + name), platform::kFloppyImageBytes);
  }
}

}  // namespace
}  // namespace wizard
