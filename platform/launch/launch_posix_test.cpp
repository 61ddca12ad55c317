#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/launch/launch.h"
#include "platform/testing/stand_in_launchers_posix.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

using testing::CanonicalHostPath;
using testing::HasNoChildren;
using testing::StandInLaunchers;
using testing::TempDrives;
using Launchers = StandInLaunchers::Which;

// Drives C: and D:; each case starts its own stand-in launchers.
class LaunchPosixTest : public ::testing::Test {
 protected:
  // The host folder a Windows folder on the test drives stands for, resolved.
  std::string HostDir(const std::string& windows_path) const {
    return CanonicalHostPath(drives_.HostPath(windows_path));
  }

  TempDrives drives_{"cd"};
};

// "mount c "/host/folder"" with the folder resolved, so that links do not matter.
std::string CanonicalMount(const std::string& arg) {
  const std::size_t open = arg.find('"');
  if (open == std::string::npos || arg.back() != '"') return arg;
  return arg.substr(0, open + 1) + CanonicalHostPath(arg.substr(open + 1, arg.size() - open - 2)) +
         "\"";
}

TEST_F(LaunchPosixTest, ChoosesTheLauncherAndTheWorkingFolder) {
  const std::string kDos = std::string("MZ\x90\x00", 4) + "rest of a DOS program";
  // An MZ header whose e_lfanew (at 0x3C) points at a PE signature at 0x40.
  const std::string kWindows = [] {
    std::string bytes = "MZ" + std::string(0x3E, '\0') + std::string("PE\0\0", 4);
    bytes[0x3C] = 0x40;
    return bytes;
  }();
  struct Case {
    const char* what;
    Launchers launchers;
    const char* file;
    std::string content;
    const char* working_dir;
    const char* program;
    // Arguments expected; "@C" and "@D" stand for the host folders of C:\ and D:\, "@F" for
    // the host path of the file.
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {"DOS program with dosbox",
       Launchers::kDosBoxAndXdgOpen,
       "C:\\TABRIVAN\\INSTALL.EXE",
       kDos,
       "C:\\TABRIVAN",
       "dosbox",
       {"-c", "mount c \"@C\"", "-c", "c:", "-c", "cd \\TABRIVAN", "-c", "INSTALL.EXE"}},
      {"DOS program on D: with dosbox",
       Launchers::kDosBoxAndXdgOpen,
       "D:\\TABRIVAN\\INSTALL.EXE",
       kDos,
       "D:\\TABRIVAN",
       "dosbox",
       {"-c", "mount d \"@D\"", "-c", "d:", "-c", "cd \\TABRIVAN", "-c", "INSTALL.EXE"}},
      {"DOS program outside the working folder",
       Launchers::kDosBoxAndXdgOpen,
       "D:\\TABRIVAN\\INSTALL.EXE",
       kDos,
       "C:\\",
       "dosbox",
       {"-c", "mount c \"@C\"", "-c", "mount d \"@D\"", "-c", "c:", "-c", "cd \\", "-c",
        "D:\\TABRIVAN\\INSTALL.EXE"}},
      {"DOS program without dosbox",
       Launchers::kXdgOpen,
       "C:\\TABRIVAN\\INSTALL.EXE",
       kDos,
       "C:\\TABRIVAN",
       "xdg-open",
       {"@F"}},
      {"other file with dosbox",
       Launchers::kDosBoxAndXdgOpen,
       "C:\\TABRIVAN\\README.TXT",
       "MS-DOS text",
       "C:\\TABRIVAN",
       "xdg-open",
       {"@F"}},
      {"Windows program with dosbox",
       Launchers::kDosBoxAndXdgOpen,
       "C:\\TABRIVAN\\INSTALL.EXE",
       kWindows,
       "C:\\TABRIVAN",
       "xdg-open",
       {"@F"}},
      {"file shorter than the mark",
       Launchers::kDosBoxAndXdgOpen,
       "C:\\TABRIVAN\\M.EXE",
       "M",
       "C:\\TABRIVAN",
       "xdg-open",
       {"@F"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    StandInLaunchers launchers(c.launchers);
    drives_.WriteFile(c.file, c.content);

    ASSERT_EQ(LaunchOpen(LaunchRequest{c.file, c.working_dir, ""}), LaunchResult::kStarted);
    // The launch did not wait for the program: the stand-in is held until released.
    EXPECT_FALSE(launchers.Read().value_or(StandInLaunchers::Record{}).finished);
    EXPECT_TRUE(HasNoChildren()) << "the launch left a child of its own";

    const std::optional<StandInLaunchers::Record> record = launchers.Await();
    ASSERT_TRUE(record.has_value()) << "the launcher did not run";
    EXPECT_EQ(record->program, c.program);
    EXPECT_EQ(record->cwd, HostDir(c.working_dir));
    EXPECT_EQ(record->stdout_target, "null");
    ASSERT_EQ(record->args.size(), c.args.size());
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      if (c.args[i] == "@F") {
        EXPECT_EQ(CanonicalHostPath(record->args[i]), HostDir(c.file)) << "argument " << i;
        continue;
      }
      std::string expected = c.args[i];
      for (const char* drive : {"C", "D"}) {
        const std::size_t at = expected.find(std::string("@") + drive);
        if (at != std::string::npos) expected.replace(at, 2, HostDir(std::string(drive) + ":\\"));
      }
      EXPECT_EQ(CanonicalMount(record->args[i]), expected) << "argument " << i;
    }

    launchers.Release();
    EXPECT_TRUE(launchers.AwaitFinished());
    EXPECT_TRUE(HasNoChildren()) << "the ended program left a zombie";
  }
}

TEST_F(LaunchPosixTest, FailsWithoutStartingAnything) {
  struct Case {
    const char* what;
    Launchers launchers;
    const char* file;
    const char* working_dir;
    LaunchResult result;
  };
  constexpr LaunchResult kFailed = LaunchResult::kFailed;
  static const Case kCases[] = {
      {"no such file", Launchers::kDosBoxAndXdgOpen, "C:\\TABRIVAN\\MISSING.EXE", "C:\\TABRIVAN",
       kFailed},
      {"a folder", Launchers::kDosBoxAndXdgOpen, "C:\\TABRIVAN", "C:\\", kFailed},
      {"no such working folder", Launchers::kDosBoxAndXdgOpen, "C:\\TABRIVAN\\INSTALL.EXE",
       "C:\\NOWHERE", kFailed},
      {"drive that does not exist", Launchers::kDosBoxAndXdgOpen, "Q:\\INSTALL.EXE", "Q:\\",
       kFailed},
      {"DOS program, no launcher on the PATH", Launchers::kNone, "C:\\TABRIVAN\\INSTALL.EXE",
       "C:\\TABRIVAN", LaunchResult::kNoDosEmulator},
      {"other file, no launcher on the PATH", Launchers::kNone, "C:\\TABRIVAN\\README.TXT",
       "C:\\TABRIVAN", kFailed},
  };
  drives_.WriteFile("C:\\TABRIVAN\\INSTALL.EXE", "MZ");
  drives_.WriteFile("C:\\TABRIVAN\\README.TXT", "text");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    StandInLaunchers launchers(c.launchers);

    EXPECT_EQ(LaunchOpen(LaunchRequest{c.file, c.working_dir, ""}), c.result);
    EXPECT_TRUE(HasNoChildren());
    EXPECT_FALSE(launchers.Read().has_value()) << "a launcher ran";
  }
}

}  // namespace
}  // namespace platform
