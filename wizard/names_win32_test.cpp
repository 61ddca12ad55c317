// Names outside the ANSI code page in the Windows build, under Wine: a floppy holding
// "Łódź.txt" and a CJK name is cleared, and the disk set is read from a folder of such a name,
// found by the program's own path or named by --source. Each with the volume's short names and
// without them (platform/files/host_names_win32.h: a volume that keeps none, as Wine always
// makes them).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/files/host_names_win32.h"
#include "platform/files/host_path.h"
#include "platform/testing/temp_drives.h"
#include "platform/widgets/ui_headless.h"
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

}  // namespace
}  // namespace wizard
