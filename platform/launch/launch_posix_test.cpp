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

// "mount c "/host/folder"" with the folder resolved, so that links do not matter.
std::string CanonicalMount(const std::string& arg) {
  const std::size_t open = arg.find('"');
  // Only an argument that contains a quote and ends with one is rewritten. The text between its
  // first and last quotes is resolved, so "mount c "/tmp/x/c"" compares equal however the
  // temporary folder is linked; any other argument comes back unchanged.
  if (open == std::string::npos || arg.back() != '"') return arg;
  return arg.substr(0, open + 1) + CanonicalHostPath(arg.substr(open + 1, arg.size() - open - 2)) +
         "\"";
}

// Drives C: and D:; each case starts its own stand-in launchers.
class LaunchPosixTest : public ::testing::Test {
 protected:
  // The host folder a Windows folder on the test drives stands for, resolved.
  std::string HostDir(const std::string& windows_path) const {
    // Both sides of every path comparison go through CanonicalHostPath, so a link in the temporary
    // folder cannot make equal folders differ.
    return CanonicalHostPath(drives_.HostPath(windows_path));
  }

  // Checks a launcher's arguments; in `expected` "@C" and "@D" stand for the host folders of
  // C:\ and D:\, "@F" for the host path of `file`.
  void ExpectArguments(const std::vector<std::string>& args,
                       const std::vector<std::string>& expected, const std::string& file) const {
    // Asserted first, so the loop below never indexes past the shorter list.
    ASSERT_EQ(args.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (expected[i] == "@F") {
        // "@F" must be the whole expected argument; it is compared with the resolved host path of
        // the file itself.
        EXPECT_EQ(CanonicalHostPath(args[i]), HostDir(file)) << "argument " << i;
        continue;
      }
      std::string want = expected[i];
      for (const char* drive : {"C", "D"}) {
        const std::size_t at = want.find(std::string("@") + drive);
        // Each placeholder found is replaced once by the resolved root of its drive; the count of
        // 2 removes exactly "@C" or "@D".
        if (at != std::string::npos) want.replace(at, 2, HostDir(std::string(drive) + ":\\"));
      }
      // The actual argument passes through CanonicalMount so its quoted host folder is resolved
      // the same way as the expected one.
      EXPECT_EQ(CanonicalMount(args[i]), want) << "argument " << i;
    }
  }

  TempDrives drives_{"cd"};
};

TEST_F(LaunchPosixTest, ChoosesTheLauncherAndTheWorkingFolder) {
  // Shorter than the 64-byte MZ header, so it counts as DOS without any PE lookup. Its explicit
  // length keeps the NUL byte.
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
       {"-noautoexec", "-c", "mount c \"@C\"", "-c", "c:", "-c", "cd \\TABRIVAN", "-c",
        "INSTALL.EXE"}},
      {"DOS program on D: with dosbox",
       Launchers::kDosBoxAndXdgOpen,
       "D:\\TABRIVAN\\INSTALL.EXE",
       kDos,
       "D:\\TABRIVAN",
       "dosbox",
       {"-noautoexec", "-c", "mount d \"@D\"", "-c", "d:", "-c", "cd \\TABRIVAN", "-c",
        "INSTALL.EXE"}},
      {"DOS program outside the working folder",
       Launchers::kDosBoxAndXdgOpen,
       "D:\\TABRIVAN\\INSTALL.EXE",
       kDos,
       "C:\\",
       "dosbox",
       {"-noautoexec", "-c", "mount c \"@C\"", "-c", "mount d \"@D\"", "-c", "c:", "-c", "cd \\",
        "-c", "D:\\TABRIVAN\\INSTALL.EXE"}},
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
    // Later cases rewrite the same paths, so INSTALL.EXE holds kDos in one case and kWindows in
    // another.
    drives_.WriteFile(c.file, c.content);

    // An ASSERT returns from the whole test, so one failure here skips every remaining case.
    ASSERT_EQ(LaunchOpen(LaunchRequest{c.file, c.working_dir, ""}), LaunchResult::kStarted);
    // The launch did not wait for the program: the stand-in is held until released.
    EXPECT_FALSE(launchers.Read().value_or(StandInLaunchers::Record{}).finished);
    // Checked right after LaunchOpen returns: the intermediate child must already be reaped, and
    // the program must not be a child of this process.
    EXPECT_TRUE(HasNoChildren()) << "the launch left a child of its own";

    const std::optional<StandInLaunchers::Record> record = launchers.Await();
    ASSERT_TRUE(record.has_value()) << "the launcher did not run";
    EXPECT_EQ(record->program, c.program);
    // The working folder must be the host folder even for DOSBox, whose own cd only sets the
    // Windows folder inside the emulator.
    EXPECT_EQ(record->cwd, HostDir(c.working_dir));
    // Standard output must be /dev/null, so the program cannot write into the caller's terminal.
    EXPECT_EQ(record->stdout_target, "null");
    ExpectArguments(record->args, c.args, c.file);

    launchers.Release();
    EXPECT_TRUE(launchers.AwaitFinished());
    // Checked again after the program ends, since a program still owned by this process would
    // remain here as a zombie.
    EXPECT_TRUE(HasNoChildren()) << "the ended program left a zombie";
  }
}

TEST_F(LaunchPosixTest, FindsDosBoxUnderEachOfItsNames) {
  // The order on the PATH does not matter: the names are tried as dosbox, dosbox-x, then
  // dosbox-staging, so the first of those present wins.
  const struct {
    std::vector<std::string> on_path;
    const char* started;
  } kCases[] = {
      {{"dosbox"}, "dosbox"},
      {{"dosbox-x"}, "dosbox-x"},
      {{"dosbox-staging"}, "dosbox-staging"},
      {{"dosbox-staging", "dosbox-x", "dosbox"}, "dosbox"},
      {{"dosbox-staging", "dosbox-x"}, "dosbox-x"},
  };
  const LaunchRequest request{"C:\\TABRIVAN\\INSTALL.EXE", "C:\\TABRIVAN", ""};
  // Far shorter than an MZ header, so the file counts as a DOS program.
  drives_.WriteFile(request.file, "MZ a DOS program");
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.on_path));
    StandInLaunchers launchers(Launchers::kDosBoxAndXdgOpen, c.on_path);

    ASSERT_EQ(LaunchOpen(request), LaunchResult::kStarted);
    const std::optional<StandInLaunchers::Record> record = launchers.Await();
    ASSERT_TRUE(record.has_value()) << "the launcher did not run";
    EXPECT_EQ(record->program, c.started);
    EXPECT_EQ(record->cwd, HostDir(request.working_dir));
    // The arguments are the same whichever name was started.
    ExpectArguments(record->args,
                    {"-noautoexec", "-c", "mount c \"@C\"", "-c", "c:", "-c", "cd \\TABRIVAN", "-c",
                     "INSTALL.EXE"},
                    request.file);
    launchers.Release();
    EXPECT_TRUE(launchers.AwaitFinished());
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
  // A folder given as the file fails because it is not a regular file, a missing working folder
  // fails before the file is examined, and Q: is not one of the test drives. With no launcher at
  // all, a DOS program reports kNoDosEmulator while any other file reports kFailed.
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
  // "MZ" alone is enough to be a DOS program, and "text" is not one.
  drives_.WriteFile("C:\\TABRIVAN\\INSTALL.EXE", "MZ");
  drives_.WriteFile("C:\\TABRIVAN\\README.TXT", "text");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    StandInLaunchers launchers(c.launchers);

    EXPECT_EQ(LaunchOpen(LaunchRequest{c.file, c.working_dir, ""}), c.result);
    EXPECT_TRUE(HasNoChildren());
    // Read, not Await, is used so the check does not wait for a launcher expected never to run.
    EXPECT_FALSE(launchers.Read().has_value()) << "a launcher ran";
  }
}

}  // namespace
}  // namespace platform
