// Installing on this computer in the Windows build, under Wine: the box after a start of
// INSTALL.EXE that failed, with the line about a DOS emulator when the installer is a DOS
// program that found no DOSBox. The shell's start is made to fail through the launch's seam
// (platform/launch/shell_open_hook.h), and the variables of the places where DOSBox installs
// name folders without it; the launch's own tests cover DOSBox found and started.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "diskset/writer.h"
#include "platform/launch/shell_open_hook.h"
#include "wizard/wizard_test_support.h"

namespace wizard {
namespace {

using testing::Play;
using testing::WizardHarness;

std::string LaunchFailedBox(const std::string& folder) {
  return "Tabrivant was copied to " + folder + ",\rbut " + folder +
         "\\INSTALL.EXE could not be started there.\rPlease start it from that folder.";
}

std::string NoDosEmulatorBox(const std::string& folder) {
  return "Tabrivant was copied to " + folder + ",\rbut " + folder +
         "\\INSTALL.EXE could not be started there.\rA DOS emulator such as DOSBox is needed "
         "to run the installer on this computer.\rThe installer and its files are in " +
         folder + ".";
}

// A Windows program's head: an MZ header whose e_lfanew (at 0x3C) points at "PE\0\0".
std::string WindowsProgram() {
  std::string bytes =
      "MZ" + std::string(0x7E, '\0') + std::string("PE\0\0", 4) + std::string(200, 'x');
  bytes[0x3C] = static_cast<char>(0x80);
  return bytes;
}

// Every variable naming a folder where DOSBox installs names one without it while this lives;
// put back after.
class NoDosBoxFolders {
 public:
  NoDosBoxFolders() {
    for (const char* name : kVariables) {
      char value[MAX_PATH] = {};
      const DWORD got = ::GetEnvironmentVariableA(name, value, sizeof value);
      saved_.push_back(got == 0 || got >= sizeof value ? std::nullopt
                                                       : std::optional<std::string>(value));
      ::SetEnvironmentVariableA(name, "D:\\Empty");
    }
  }
  ~NoDosBoxFolders() {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      ::SetEnvironmentVariableA(kVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
  }
  NoDosBoxFolders(const NoDosBoxFolders&) = delete;
  NoDosBoxFolders& operator=(const NoDosBoxFolders&) = delete;

 private:
  static constexpr const char* kVariables[] = {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432",
                                               "LOCALAPPDATA", "SystemDrive"};
  std::vector<std::optional<std::string>> saved_;
};

TEST(InstallOnThisComputerWin32, SaysWhenADosEmulatorIsNeeded) {
  const struct {
    const char* what;
    std::string stub;  // the head entry, INSTALL.EXE
    std::string (*box)(const std::string& folder);
    int shell_asked;  // 64-bit Windows never asks the shell to start a DOS program
  } kCases[] = {
      {"DOS installer, no DOSBox", "MZ" + std::string(600, 'x'), NoDosEmulatorBox, 0},
      {"Windows installer", WindowsProgram(), LaunchFailedBox, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WizardHarness w;
    testing::SampleDiskSet set;
    set.stub = c.stub;
    w.WriteDiskSet(set);
    NoDosBoxFolders no_dosbox_folders;
    platform::ScopedWindowsKind windows(platform::WindowsKind::k64Bit);
    int shell_asked = 0;
    platform::ScopedShellOpen shell([&shell_asked](const platform::LaunchRequest&) {
      ++shell_asked;
      return false;
    });

    w.Start();
    ASSERT_TRUE(Play(w, "RNNN"));
    ASSERT_EQ(CurrentStep, 8);
    ASSERT_TRUE(w.Next());
    EXPECT_TRUE(w.Ended());
    EXPECT_EQ(w.drives().ReadFile("C:\\TABRIVAN\\INSTALL.EXE"), c.stub);
    EXPECT_EQ(shell_asked, c.shell_asked);
    EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{c.box("C:\\TABRIVAN")});
  }
}

}  // namespace
}  // namespace wizard
