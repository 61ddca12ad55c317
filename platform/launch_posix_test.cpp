#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/launch.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

// Waits for `done` to hold, up to a generous limit for a loaded machine. Not a measure of
// speed: the tests only need the effect to show up at some point.
bool WaitFor(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// True when this process has no child at all, running or ended and not reaped.
bool HasNoChildren() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::canonical(path, ec);
  return ec ? path : p.string();
}

// What a stand-in launcher recorded: its name, working folder, whether its standard output
// was /dev/null, its arguments, and whether it has finished.
struct Record {
  std::string program;
  std::string cwd;
  std::string stdout_target;
  std::vector<std::string> args;
  bool finished = false;
};

Record ParseRecord(const std::string& text) {
  Record r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("program=")) r.program = line.substr(8);
    if (line.starts_with("cwd=")) r.cwd = line.substr(4);
    if (line.starts_with("stdout=")) r.stdout_target = line.substr(7);
    if (line.starts_with("arg=")) r.args.push_back(line.substr(4));
    if (line == "finished") r.finished = true;
  }
  return r;
}

enum class Launchers { kNone, kXdgOpen, kDosBoxAndXdgOpen };

// Drives C: and D: and a folder of stand-in launchers that becomes the whole PATH. A stand-in
// writes its record at once, then waits until the test releases it (or a long limit passes)
// before it adds "finished"; so a launch that waited for it would return with "finished" in
// the record.
class LaunchPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? std::optional<std::string>(path) : std::nullopt;
    bin_ = drives_.root() + "/bin";
    record_ = drives_.root() + "/record";
    release_ = drives_.root() + "/release";
    fs::create_directories(bin_);
    ::setenv("PATH", bin_.c_str(), 1);
  }

  void TearDown() override {
    // Lets a stand-in still waiting end before the folders go.
    TempDrives::WriteHostFile(release_, "");
    if (saved_path_) {
      ::setenv("PATH", saved_path_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

  void InstallLaunchers(Launchers which) {
    if (which == Launchers::kNone) return;
    WriteStandIn("xdg-open");
    if (which == Launchers::kDosBoxAndXdgOpen) WriteStandIn("dosbox");
  }

  void WriteStandIn(const std::string& name) {
    const std::string script =
        "#!/bin/sh\n"
        "PATH='" +
        saved_path_.value_or("/usr/bin:/bin") +
        "'; export PATH\n"
        "out=other; if [ /proc/self/fd/1 -ef /dev/null ]; then out=null; fi\n"
        "{ echo \"program=" +
        name +
        "\"; echo \"cwd=$(pwd -P)\"; echo \"stdout=$out\"\n"
        "  for a in \"$@\"; do printf '%s\\n' \"arg=$a\"; done; } > '" +
        record_ +
        ".tmp'\n"
        "mv '" +
        record_ + ".tmp' '" + record_ +
        "'\n"
        "echo noise; echo noise >&2\n"
        "i=0; while [ ! -e '" +
        release_ +
        "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
        "echo finished >> '" +
        record_ + "'\n";
    const std::string file = bin_ + "/" + name;
    TempDrives::WriteHostFile(file, script);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  std::optional<std::string> RecordText() const { return TempDrives::ReadHostFile(record_); }

  // Waits for the stand-in's record; nullopt when none came.
  std::optional<Record> AwaitRecord() const {
    if (!WaitFor([&] { return RecordText().has_value(); })) return std::nullopt;
    return ParseRecord(*RecordText());
  }

  void ReleaseAndAwaitFinish() {
    TempDrives::WriteHostFile(release_, "");
    EXPECT_TRUE(WaitFor([&] { return ParseRecord(RecordText().value_or("")).finished; }));
  }

  // The host folder a Windows folder on the test drives stands for, resolved.
  std::string HostDir(const std::string& windows_path) const {
    return Canonical(drives_.HostPath(windows_path));
  }

  TempDrives drives_{"cd"};
  std::optional<std::string> saved_path_;
  std::string bin_;
  std::string record_;
  std::string release_;
};

// "mount c "/host/folder"" with the folder resolved, so that links do not matter.
std::string CanonicalMount(const std::string& arg) {
  const std::size_t open = arg.find('"');
  if (open == std::string::npos || arg.back() != '"') return arg;
  return arg.substr(0, open + 1) + Canonical(arg.substr(open + 1, arg.size() - open - 2)) + "\"";
}

TEST_F(LaunchPosixTest, ChoosesTheLauncherAndTheWorkingFolder) {
  const std::string kDos = std::string("MZ\x90\x00", 4) + "rest of a DOS program";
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
    fs::remove_all(bin_);
    fs::create_directories(bin_);
    fs::remove(record_);
    fs::remove(release_);
    InstallLaunchers(c.launchers);
    drives_.WriteFile(c.file, c.content);

    ASSERT_TRUE(LaunchOpen(LaunchRequest{c.file, c.working_dir, ""}));
    // The launch did not wait for the program: the stand-in is held until released.
    EXPECT_FALSE(ParseRecord(RecordText().value_or("")).finished);
    EXPECT_TRUE(HasNoChildren()) << "the launch left a child of its own";

    const std::optional<Record> record = AwaitRecord();
    ASSERT_TRUE(record.has_value()) << "the launcher did not run";
    EXPECT_EQ(record->program, c.program);
    EXPECT_EQ(record->cwd, HostDir(c.working_dir));
    EXPECT_EQ(record->stdout_target, "null");
    ASSERT_EQ(record->args.size(), c.args.size());
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      if (c.args[i] == "@F") {
        EXPECT_EQ(Canonical(record->args[i]), HostDir(c.file)) << "argument " << i;
        continue;
      }
      std::string expected = c.args[i];
      for (const char* drive : {"C", "D"}) {
        const std::size_t at = expected.find(std::string("@") + drive);
        if (at != std::string::npos) expected.replace(at, 2, HostDir(std::string(drive) + ":\\"));
      }
      EXPECT_EQ(CanonicalMount(record->args[i]), expected) << "argument " << i;
    }

    ReleaseAndAwaitFinish();
    EXPECT_TRUE(HasNoChildren()) << "the ended program left a zombie";
  }
}

TEST_F(LaunchPosixTest, FailsWithoutStartingAnything) {
  struct Case {
    const char* what;
    Launchers launchers;
    const char* file;
    const char* working_dir;
  };
  static const Case kCases[] = {
      {"no such file", Launchers::kDosBoxAndXdgOpen, "C:\\TABRIVAN\\MISSING.EXE", "C:\\TABRIVAN"},
      {"a folder", Launchers::kDosBoxAndXdgOpen, "C:\\TABRIVAN", "C:\\"},
      {"no such working folder", Launchers::kDosBoxAndXdgOpen, "C:\\TABRIVAN\\INSTALL.EXE",
       "C:\\NOWHERE"},
      {"drive that does not exist", Launchers::kDosBoxAndXdgOpen, "Q:\\INSTALL.EXE", "Q:\\"},
      {"no launcher on the PATH", Launchers::kNone, "C:\\TABRIVAN\\INSTALL.EXE", "C:\\TABRIVAN"},
  };
  drives_.WriteFile("C:\\TABRIVAN\\INSTALL.EXE", "MZ");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(bin_);
    fs::create_directories(bin_);
    InstallLaunchers(c.launchers);

    EXPECT_FALSE(LaunchOpen(LaunchRequest{c.file, c.working_dir, ""}));
    EXPECT_TRUE(HasNoChildren());
    EXPECT_FALSE(RecordText().has_value()) << "a launcher ran";
  }
}

}  // namespace
}  // namespace platform
