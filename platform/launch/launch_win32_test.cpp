// The Win32 launch (launch_win32.cpp) starting a real program under Wine: a probe of the
// tests' own (testing/launch_probe_win32.cpp) copied into the install folder as INSTALL.EXE.
//
// Only D: is a temporary drive here: the shell loads parts of the system from C:\WINDOWS as it
// goes, so C: stays Wine's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/files/file_system.h"
#include "platform/files/paths.h"
#include "platform/launch/launch.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

using testing::TempDrives;

constexpr char kProbeName[] = "tabrivant_launch_probe.exe";

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The probe is built beside the test program.
    const std::string probe = JustPathname(Files().ProgramPath()) + "\\" + kProbeName;
    const int handle = Files().OpenRead(probe);
    ASSERT_GE(handle, 0) << probe;
    std::string bytes;
    char buffer[65536];
    int got;
    while ((got = Files().Read(handle, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    Files().Close(handle);
    drives_.WriteFile("D:\\TABRIVAN\\INSTALL.EXE", bytes);
    drives_.WriteFile("D:\\OTHER\\INSTALL.EXE", bytes);
  }

  // The record the probe in `folder` writes, once it holds `lines` lines; nullopt when it did
  // not come within a limit generous for a loaded machine.
  std::optional<std::string> AwaitRecord(const std::string& folder, int lines) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
      const std::optional<std::string> text = drives_.ReadFile(folder + "\\LAUNCHED.TXT");
      if (text.has_value() && std::count(text->begin(), text->end(), '\n') >= lines) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  // Lets the probe in `folder` finish, and waits for it: its folder goes with the drives.
  void Release(const std::string& folder) {
    drives_.WriteFile(folder + "\\RELEASE", "");
    EXPECT_TRUE(AwaitRecord(folder, 3).has_value());
  }

  TempDrives drives_{"d"};
};

TEST_F(LaunchTest, StartsTheProgramInItsWorkingFolderWithoutWaiting) {
  static const struct {
    const char* folder;
    const char* parameters;
  } cases[] = {
      {"D:\\TABRIVAN", ""},
      {"D:\\OTHER", "/quiet X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string file = std::string(c.folder) + "\\INSTALL.EXE";
    ASSERT_TRUE(LaunchOpen(LaunchRequest{file, c.folder, c.parameters}));
    const std::optional<std::string> record = AwaitRecord(c.folder, 2);
    ASSERT_TRUE(record.has_value());
    // Started in the working folder, with the parameters after its own name, and not waited
    // for: the probe is still waiting to be released.
    EXPECT_EQ(record->substr(0, record->find('\n')), c.folder);
    std::string command = record->substr(record->find('\n') + 1);
    command.pop_back();  // the line's end
    const std::string parameters = c.parameters;
    if (parameters.empty()) {
      EXPECT_TRUE(command.ends_with("INSTALL.EXE") || command.ends_with("INSTALL.EXE\""))
          << command;
    } else {
      EXPECT_TRUE(command.ends_with("INSTALL.EXE " + parameters) ||
                  command.ends_with("INSTALL.EXE\" " + parameters))
          << command;
    }
    EXPECT_EQ(record->find("finished"), std::string::npos);
    Release(c.folder);
  }
}

TEST_F(LaunchTest, ReportsAStartThatFailed) {
  static const LaunchRequest cases[] = {
      {"D:\\TABRIVAN\\MISSING.EXE", "D:\\TABRIVAN", ""},
      {"E:\\TABRIVAN\\INSTALL.EXE", "E:\\TABRIVAN", ""},  // no such drive
  };
  for (const LaunchRequest& c : cases) EXPECT_FALSE(LaunchOpen(c)) << c.file;
  EXPECT_FALSE(drives_.ReadFile("D:\\TABRIVAN\\LAUNCHED.TXT").has_value());
}

}  // namespace
}  // namespace platform
