// Installing on this computer in the Windows build, under Wine: the box after a start of
// INSTALL.EXE that failed, with the line about a DOS emulator when the installer is a DOS
// program that found no DOSBox. The shell's start is made to fail through the launch's seam
// (platform/launch/shell_open_hook.h), and the Program Files variables name a folder without
// DOSBox; the launch's own tests cover DOSBox found and started.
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
  return LaunchFailedBox(folder) +
         "\rA DOS emulator such as DOSBox is needed to run the installer on this computer.";
}

// A Windows program's head: an MZ header whose e_lfanew (at 0x3C) points at "PE\0\0".
std::string WindowsProgram() {
  std::string bytes =
      "MZ" + std::string(0x7E, '\0') + std::string("PE\0\0", 4) + std::string(200, 'x');
  bytes[0x3C] = static_cast<char>(0x80);
  return bytes;
}

// Every Program Files variable names a folder without DOSBox while it lives; put back after.
class NoProgramFiles {
 public:
  NoProgramFiles() {
    for (const char* name : kVariables) {
      char value[MAX_PATH] = {};
      const DWORD got = ::GetEnvironmentVariableA(name, value, sizeof value);
      saved_.push_back(got == 0 || got >= sizeof value ? std::nullopt
                                                       : std::optional<std::string>(value));
      ::SetEnvironmentVariableA(name, "D:\\Program Files");
    }
  }
  ~NoProgramFiles() {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      ::SetEnvironmentVariableA(kVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
  }
  NoProgramFiles(const NoProgramFiles&) = delete;
  NoProgramFiles& operator=(const NoProgramFiles&) = delete;

 private:
  static constexpr const char* kVariables[] = {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"};
  std::vector<std::optional<std::string>> saved_;
};

TEST(InstallOnThisComputerWin32, SaysWhenADosEmulatorIsNeeded) {
  const struct {
    const char* what;
    std::string stub;  // the head entry, INSTALL.EXE
    std::string (*box)(const std::string& folder);
  } kCases[] = {
      {"DOS installer, no DOSBox", "MZ" + std::string(600, 'x'), NoDosEmulatorBox},
      {"Windows installer", WindowsProgram(), LaunchFailedBox},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WizardHarness w;
    testing::SampleDiskSet set;
    set.stub = c.stub;
    w.WriteDiskSet(set);
    NoProgramFiles no_program_files;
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
    EXPECT_EQ(shell_asked, 1);
    EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{c.box("C:\\TABRIVAN")});
  }
}

}  // namespace
}  // namespace wizard
