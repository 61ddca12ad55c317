// The setup program as a process: tabrivant-setup copied beside a disk set that
// tabrivant-diskset packed, in temporary folders reached through a temporary dosdevices
// folder, started on the offscreen platform. The test agent (setup_process_agent.cpp, loaded
// with LD_PRELOAD) logs the first screen and every message box, answers the boxes and closes
// the window; the test reads that log, the exit status and standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/floppy_image.h"
#include "platform/testing/stand_in_launchers_posix.h"
#include "platform/testing/temp_drives.h"
#include "tabrivant_version.h"

#ifndef TABRIVANT_SETUP_PROGRAM
#error "TABRIVANT_SETUP_PROGRAM names the tabrivant-setup program"
#endif
#ifndef TABRIVANT_DISKSET_PROGRAM
#error "TABRIVANT_DISKSET_PROGRAM names the tabrivant-diskset program"
#endif
#ifndef TABRIVANT_SETUP_AGENT
#error "TABRIVANT_SETUP_AGENT names the test agent library"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::testing::CanonicalHostPath;
using platform::testing::StandInLaunchers;
using platform::testing::TempDrives;

constexpr auto kProcessLimit = std::chrono::seconds(60);
// The exit status of a run the user cancelled (the README and the manual page give it).
constexpr int kExitCancelled = 5;

constexpr char kFirstScreenText[] =
    "An older version of Tabrivant was not found on this computer.\r\r"
    "Choose an option from below and click Next to continue.";
constexpr char kFullModeText[] =
    "This procedure will do any of the following:\r\r"
    "1.  Create diskettes to install Tabrivant 5.0\r    on any other computer.\r\r"
    "2.  Begin the installation of Tabrivant 5.0\r    on this computer.\r\r"
    "Click on Next to continue.";

// What a run of the program left behind.
struct Outcome {
  bool exited = false;  // ended by itself, not by a signal or the time limit
  int exit_code = -1;
  std::string standard_output;
  std::string standard_error;
  std::vector<std::string> log;  // the agent's lines
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// Makes `host_path` a used floppy image: a blank one holding OLD.TXT.
void WriteUsedImage(const std::string& host_path) {
  ASSERT_TRUE(platform::WriteBlankFloppyImage(host_path));
  std::unique_ptr<platform::FileSystem> image = platform::OpenFloppyImage(host_path, 'A');
  const int h = image->Create("A:\\OLD.TXT");
  ASSERT_EQ(image->Write(h, "old", 3), 3);
  ASSERT_TRUE(image->Close(h));
}

// The files in the root of the floppy image `host_path` by name, read through the image
// service; {"<unreadable>", ""} when the image cannot be read.
std::map<std::string, std::string> ImageRootFiles(const std::string& host_path) {
  std::unique_ptr<platform::FileSystem> image = platform::OpenFloppyImage(host_path, 'A');
  if (image->DiskSize('A') < 0) return {{"<unreadable>", ""}};
  std::map<std::string, std::string> files;
  platform::SearchRec rec;
  for (int s = image->FindFirst("A:\\*.*", platform::kAttrAnyFile, rec); s == 0;
       s = image->FindNext(rec)) {
    std::string bytes(static_cast<std::size_t>(rec.size), '\0');
    const int h = image->OpenRead("A:\\" + rec.name);
    const int got = image->Read(h, bytes.data(), static_cast<int>(bytes.size()));
    image->Close(h);
    files[rec.name] = got == static_cast<int>(bytes.size()) ? bytes : "<unreadable>";
  }
  image->FindClose(rec);
  return files;
}

// Runs `program` with `args` in the host folder `cwd` with the agent loaded and waits for its
// end, up to a limit generous for a loaded machine (then kills it); its standard output goes
// to the file `output`. The agent clicks the buttons `clicks` ("&Next >|&Finish") before it
// closes the window. Under LeakSanitizer the program takes the suppressions in the file
// `lsan_suppressions`. `env` changes the environment last: "NAME=value" sets a variable,
// a bare "NAME" removes it.
Outcome RunSetup(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd, const std::string& log, const std::string& output,
                 const std::string& lsan_suppressions, const std::string& clicks,
                 const std::vector<std::string>& env = {}) {
  std::vector<std::string> env_text;
  std::string lsan_options = "LSAN_OPTIONS=suppressions=" + lsan_suppressions;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("LSAN_OPTIONS=")) {
      lsan_options = entry + ":suppressions=" + lsan_suppressions;
    } else if (!entry.starts_with("LD_PRELOAD=") && !entry.starts_with("QT_QPA_PLATFORM=") &&
               !entry.starts_with("TABRIVANT_AGENT_LOG=") &&
               !entry.starts_with("TABRIVANT_AGENT_CLICKS=")) {
      env_text.push_back(entry);
    }
  }
  env_text.push_back(lsan_options);
  env_text.push_back(std::string("LD_PRELOAD=") + TABRIVANT_SETUP_AGENT);
  env_text.push_back("QT_QPA_PLATFORM=offscreen");
  env_text.push_back("TABRIVANT_AGENT_LOG=" + log);
  if (!clicks.empty()) env_text.push_back("TABRIVANT_AGENT_CLICKS=" + clicks);
  for (const std::string& change : env) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(env_text, [&](const std::string& e) { return e.starts_with(name + "="); });
    if (change.size() > name.size()) env_text.push_back(change);
  }
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_text{program};
  arg_text.insert(arg_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : arg_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Outcome outcome;
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return outcome;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err[1], STDERR_FILENO);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(126);
    if (::chdir(cwd.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(err[1]);
  if (pid < 0) {
    ::close(err[0]);
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return outcome;
  }
  // Standard error until the program closes it, then its status.
  const auto limit = std::chrono::steady_clock::now() + kProcessLimit;
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        limit - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{err[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.standard_error.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  if (timed_out) {
    ADD_FAILURE() << "the program did not end in time; killed";
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.exited = !timed_out && WIFEXITED(status);
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  outcome.log = Lines(TempDrives::ReadHostFile(log).value_or(""));
  outcome.standard_output = TempDrives::ReadHostFile(output).value_or("");
  return outcome;
}

// Drives C: and D:, a sample disk set packed by tabrivant-diskset, and the program.
class SetupProcess : public ::testing::Test {
 protected:
  SetupProcess() {
    files_ = drives_.root() + "/files";
    fs::create_directories(files_);
    TempDrives::WriteHostFile(files_ + "/INSTALL.EXE", "MZ" + std::string(3000, 's'));
    TempDrives::WriteHostFile(files_ + "/SCORE.OVR", std::string(9000, 'o'));
    TempDrives::WriteHostFile(files_ + "/QORM3.EXE", "MZ" + std::string(5000, 'q'));
    TempDrives::WriteHostFile(files_ + "/README.TXT", "Tabrivant 5.0\r\n");
    // fontconfig keeps its configuration to the end of the process on purpose.
    TempDrives::WriteHostFile(files_ + "/lsan.supp", "leak:libfontconfig.so\n");
  }

  // Packs the disk set into the host folder `kit` and copies the program beside it.
  void MakeKit(const std::string& kit) {
    fs::create_directories(kit);
    const std::string command = std::string(TABRIVANT_DISKSET_PROGRAM) +
                                " pack --version 5.0 --stub '" + files_ + "/INSTALL.EXE' --out '" +
                                kit + "' '" + files_ + "/SCORE.OVR' '" + files_ + "/QORM3.EXE' '" +
                                files_ + "/README.TXT' > '" + files_ + "/pack.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << command << "\n"
        << TempDrives::ReadHostFile(files_ + "/pack.log").value_or("");
    fs::copy_file(TABRIVANT_SETUP_PROGRAM, kit + "/tabrivant-setup");
  }

  // Moves the program out of `kit` into a folder beside no disk set; returns that folder.
  std::string MoveProgramAwayFrom(const std::string& kit) {
    fs::remove(kit + "/tabrivant-setup");
    const std::string bin = drives_.root() + "/bin";
    fs::create_directories(bin);
    fs::copy_file(TABRIVANT_SETUP_PROGRAM, bin + "/tabrivant-setup");
    return bin;
  }

  Outcome Run(const std::string& kit, const std::string& cwd,
              const std::vector<std::string>& args = {}, const std::string& clicks = "",
              const std::vector<std::string>& env = {}) {
    fs::remove(drives_.root() + "/agent.log");
    return RunSetup(kit + "/tabrivant-setup", args, cwd, drives_.root() + "/agent.log",
                    files_ + "/stdout.txt", files_ + "/lsan.supp", clicks, env);
  }

  TempDrives drives_{"cde"};
  std::string files_;
};

// The program finds the disk set beside itself wherever it lies: in a folder of a drive, at
// a drive's root, in a host folder under no drive (reached as Z:), or in a folder whose name
// the code page cannot spell, started from C:\.
TEST_F(SetupProcess, FindsItsDiskSetBesideItselfAndShowsTheFirstScreen) {
  struct Case {
    const char* what;
    std::string kit;  // host folder
    bool installation;
    const char* text;  // Label1 of the first screen
  } cases[] = {
      {"folder with a space on D:", drives_.HostPath("D:\\SETUP KIT"), false, kFirstScreenText},
      {"root of E:", drives_.HostPath("E:\\"), true, kFullModeText},
      {"host folder under no drive", drives_.root() + "/kit", false, kFirstScreenText},
      // "Загрузки": no code page 437 letter in it; reached through its 8.3 alias.
      {"folder whose name the code page cannot spell",
       drives_.HostPath("D:\\") +
           "/\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8",
       false, kFirstScreenText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(drives_.root() + "/agent.log");
    fs::remove_all(drives_.HostPath("C:\\TABRIVAN"));
    if (c.installation) {
      drives_.WriteFile("C:\\TABRIVAN\\SCORE.OVR", "old");
      drives_.WriteFile("C:\\TABRIVAN\\QORM3.EXE", "old");
    }
    MakeKit(c.kit);
    const Outcome run = Run(c.kit, drives_.HostPath("C:\\"));
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, kExitCancelled)
        << "the agent closes the window; stderr: " << run.standard_error;
    ASSERT_FALSE(run.log.empty()) << "no screen was shown";
    EXPECT_EQ(run.log.front(), "screen Tabrivant Setup") << Joined(run.log);
    EXPECT_TRUE(Has(run.log, std::string("label ") + c.text)) << Joined(run.log);
    EXPECT_TRUE(Has(run.log, "button &Next >")) << Joined(run.log);
    EXPECT_TRUE(Has(run.log, "button &Cancel")) << Joined(run.log);
    EXPECT_FALSE(Has(run.log, "button < &Back")) << Joined(run.log);
    // The program's icon, built in: every size made from its picture.
    EXPECT_TRUE(Has(run.log, "icon 7")) << Joined(run.log);
    EXPECT_EQ(Has(run.log, "radio Create Tabrivant disks to update another computer"),
              !c.installation)
        << Joined(run.log);
    for (const std::string& line : run.log) EXPECT_FALSE(line.starts_with("box ")) << line;
  }
}

// Started from a folder whose name the code page cannot spell ("Загрузки", reached through its
// 8.3 alias) with no older installation: full mode, the install action, and the disk set's
// files land in C:\TABRIVAN byte for byte, INSTALL.EXE is started there and the program ends
// by itself with status 0.
TEST_F(SetupProcess, InstallsFromAFolderWhoseNameTheCodePageCannotSpell) {
  const std::string kit = drives_.HostPath("D:\\") +
                          "/\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8";
  MakeKit(kit);
  StandInLaunchers launchers(StandInLaunchers::Which::kXdgOpen);
  const std::string full_mode = "Install on this computer, or create full installation disks";
  const Outcome run =
      Run(kit, drives_.HostPath("C:\\"), {}, full_mode + "|&Next >|&Next >|&Next >|&Next >");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 0) << "stderr: " << run.standard_error;
  const std::string click_next = "click &Next >";
  EXPECT_EQ(run.log, (std::vector<std::string>{"click " + full_mode, click_next, click_next,
                                               click_next, click_next}))
      << Joined(run.log);

  std::map<std::string, std::string> installed;
  for (const auto& entry : fs::directory_iterator(drives_.HostPath("C:\\TABRIVAN"))) {
    installed[entry.path().filename().string()] =
        TempDrives::ReadHostFile(entry.path().string()).value_or("<unreadable>");
  }
  std::map<std::string, std::string> expected;
  for (const char* name : {"INSTALL.EXE", "SCORE.OVR", "QORM3.EXE", "README.TXT"}) {
    expected[name] = *TempDrives::ReadHostFile(files_ + "/" + name);
  }
  EXPECT_EQ(installed, expected);

  const std::optional<StandInLaunchers::Record> record = launchers.Await();
  ASSERT_TRUE(record.has_value()) << "nothing was started";
  EXPECT_EQ(record->program, "xdg-open");
  ASSERT_EQ(record->args.size(), 1u);
  EXPECT_EQ(CanonicalHostPath(record->args[0]),
            CanonicalHostPath(drives_.HostPath("C:\\TABRIVAN\\INSTALL.EXE")));
  launchers.Release();
}

TEST_F(SetupProcess, MissingDiskFileShowsOneBoxAndNoScreen) {
  const std::string kit = drives_.HostPath("D:\\SETUP KIT");
  MakeKit(kit);
  fs::remove(kit + "/DISK2.BIN");
  const Outcome run = Run(kit, drives_.HostPath("C:\\"));
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 1) << "a box that ends the program is a failure";
  EXPECT_EQ(run.log, std::vector<std::string>{"box Error|File D:\\SETUP KIT\\DISK2.BIN not found."})
      << Joined(run.log);
}

// --source names the disk set's folder, absolute or relative to the current folder, on a
// drive or under none; the program itself lies elsewhere, beside no disk set.
TEST_F(SetupProcess, SourceOptionReadsTheDiskSetFromTheFolderNamed) {
  const std::string kit = drives_.HostPath("D:\\SETUP KIT");
  MakeKit(kit);
  const std::string bin = MoveProgramAwayFrom(kit);
  const std::string stick = drives_.root() + "/stick";
  fs::create_directories(stick);
  for (const char* name : {"DISK1.EXE", "DISK2.BIN", "DISK3.BIN"}) {
    fs::copy_file(kit + "/" + name, stick + "/" + name);
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string cwd;
  } cases[] = {
      {"absolute, on D:", {"--source", kit}, drives_.HostPath("C:\\")},
      {"relative, with =", {"--source=../SETUP KIT/"}, drives_.HostPath("D:\\SETUP KIT")},
      {"under no drive", {"--source", stick}, drives_.HostPath("C:\\")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Run(bin, c.cwd, c.args);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, kExitCancelled) << "stderr: " << run.standard_error;
    EXPECT_TRUE(Has(run.log, std::string("label ") + kFirstScreenText)) << Joined(run.log);
  }
  // A folder without the disk set: the start-up box names the folder given, exit status 1.
  const Outcome empty = Run(bin, drives_.HostPath("C:\\"), {"--source", drives_.HostPath("C:\\")});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(empty.log, std::vector<std::string>{"box Error|File C:\\DISK1.EXE not found."})
      << Joined(empty.log);
}

// Answers on the command line need no disk set and show no window; a wrong command line
// gives the usage on standard error and exit status 2.
TEST_F(SetupProcess, CommandLineAnswersAndFaults) {
  const std::string kit = drives_.HostPath("D:\\SETUP KIT");
  MakeKit(kit);
  drives_.WriteFile("C:\\IMAGES.TXT", "a file where the image folder would go");
  const std::string usage_line =
      "usage: tabrivant-setup [--source DIR | --choose-source] [--floppy-images DIR] [--log "
      "FILE]\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string output_start;  // of standard output
    std::string error_start;   // of standard error
  } cases[] = {
      {{"--version"}, 0, std::string("tabrivant-setup ") + kTabrivantVersion + "\n", ""},
      {{"--help"}, 0, usage_line, ""},
      {{"--source"}, 2, "", "tabrivant-setup: option --source needs a folder\n\n" + usage_line},
      {{"--bogus"}, 2, "", "tabrivant-setup: unknown option --bogus\n\n" + usage_line},
      // The Windows help switches are not this program's.
      {{"/?"}, 2, "", "tabrivant-setup: unexpected argument /?\n\n" + usage_line},
      {{"--floppy-images", "IMAGES.TXT"},
       2,
       "",
       "tabrivant-setup: IMAGES.TXT is not a folder\n\n" + usage_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome run = Run(kit, drives_.HostPath("C:\\"), c.args);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_TRUE(run.standard_output.starts_with(c.output_start)) << run.standard_output;
    EXPECT_EQ(run.standard_output.empty(), c.output_start.empty()) << run.standard_output;
    EXPECT_TRUE(run.standard_error.starts_with(c.error_start)) << run.standard_error;
    EXPECT_TRUE(run.log.empty()) << Joined(run.log);
  }
}

// --floppy-images DIR: a whole walk through the update floppies writes DIR/DISK1.IMG to
// DISK3.IMG instead of drive A:, a relative DIR taken from the current folder and made when
// missing; a used image brings up the not-empty question and is cleared before its disk.
TEST_F(SetupProcess, FloppyImagesOptionWritesTheFloppiesAsImages) {
  const std::string kit = drives_.HostPath("D:\\SETUP KIT");
  MakeKit(kit);
  const std::string used = drives_.HostPath("D:\\USED");
  fs::create_directories(used);
  ASSERT_NO_FATAL_FAILURE(WriteUsedImage(used + "/DISK2.IMG"));
  const std::string walk = "&Next >|&Next >|&Next >|&Next >|&Next >|&Finish";
  const std::string click_next = "click &Next >";
  const std::string question =
      "box Error|Floppy drive A: is not empty.  Do you want to\rdelete ALL files from diskette "
      "and continue?";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string images;  // host folder
    std::vector<std::string> log;
  } cases[] = {
      {"relative, made when missing",
       {"--floppy-images", "OUT/IMAGES"},
       drives_.HostPath("C:\\OUT\\IMAGES"),
       {click_next, click_next, click_next, click_next, click_next, "click &Finish"}},
      {"absolute, a used image in it",
       {"--floppy-images=" + used + "/"},
       used,
       {click_next, click_next, click_next, click_next, question, click_next, "click &Finish"}},
  };
  const std::map<std::string, std::string> disks[] = {
      {{"INSTALL.EXE", *TempDrives::ReadHostFile(kit + "/DISK1.EXE")}},
      {{"DISK2.BIN", *TempDrives::ReadHostFile(kit + "/DISK2.BIN")}},
      {{"DISK3.BIN", *TempDrives::ReadHostFile(kit + "/DISK3.BIN")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Run(kit, drives_.HostPath("C:\\"), c.args, walk);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 0) << "stderr: " << run.standard_error;
    EXPECT_EQ(run.log, c.log) << Joined(run.log);
    for (int n = 1; n <= 3; ++n) {
      const std::string image = c.images + "/DISK" + std::to_string(n) + ".IMG";
      std::error_code error;
      EXPECT_EQ(fs::file_size(image, error),
                static_cast<std::uintmax_t>(platform::kFloppyImageBytes))
          << image;
      EXPECT_EQ(ImageRootFiles(image), disks[n - 1]) << image;
    }
  }
}

// CS.CFG that opens but cannot be read (a link to this process's own memory, whose first page
// is never mapped): the message on standard error and in a box, and the input/output error
// status, before any window.
TEST_F(SetupProcess, UnreadableConfigurationEndsWithItsMessage) {
  const std::string kit = drives_.HostPath("D:\\SETUP KIT");
  MakeKit(kit);
  drives_.MakeDir("C:\\WORK");
  fs::create_symlink("/proc/self/mem", drives_.HostPath("C:\\WORK\\CS.CFG"));
  const Outcome run = Run(kit, drives_.HostPath("C:\\WORK"));
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 1);
  // Qt may add notes of its own; the program's own lines are this one only.
  std::vector<std::string> own;
  for (const std::string& line : Lines(run.standard_error)) {
    if (line.starts_with("tabrivant-setup")) own.push_back(line);
  }
  EXPECT_EQ(own, std::vector<std::string>{"tabrivant-setup: Cannot read C:\\WORK\\CS.CFG."})
      << run.standard_error;
  EXPECT_EQ(run.log, std::vector<std::string>{"box Error|Cannot read C:\\WORK\\CS.CFG."})
      << Joined(run.log);
}

// Cancel on any screen ends the program with the cancel status (closing the window is in the
// tests above); a walk to Finish ends with 0 (FloppyImagesOptionWritesTheFloppiesAsImages).
TEST_F(SetupProcess, CancelEndsWithTheCancelStatusOnEveryScreen) {
  const std::string kit = drives_.HostPath("D:\\SETUP KIT");
  MakeKit(kit);
  for (const std::string clicks : {"&Cancel", "&Next >|&Cancel", "&Next >|&Next >|&Cancel"}) {
    SCOPED_TRACE(clicks);
    const Outcome run = Run(kit, drives_.HostPath("C:\\"), {}, clicks);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, kExitCancelled) << "stderr: " << run.standard_error;
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back(), "click &Cancel")
        << "the program, not the agent, closed the window" << Joined(run.log);
  }
}

// Where no window can be opened the program says so in one line on standard error and ends
// with status 1, before the toolkit starts (so the agent never runs); QT_QPA_PLATFORM naming a
// platform without a display server (offscreen, the tests above) is left to Qt.
TEST_F(SetupProcess, NoDisplayEndsWithOneLineAndStatusOne) {
  const std::string kit = drives_.HostPath("D:\\SETUP KIT");
  MakeKit(kit);
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::string line;
  } cases[] = {
      {"no display set",
       {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"},
       "tabrivant-setup: no window could be opened: no display is set (DISPLAY, "
       "WAYLAND_DISPLAY); start it in a desktop session, or set DISPLAY to a display you may "
       "use"},
      {"a display that is not there, X11 named",
       {"QT_QPA_PLATFORM=xcb", "DISPLAY=:4711", "WAYLAND_DISPLAY"},
       "tabrivant-setup: no window could be opened: the display :4711 refused the connection; "
       "start it in a desktop session, or set DISPLAY to a display you may use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string log = drives_.root() + "/run.log";
    fs::remove(log);
    const Outcome run = Run(kit, drives_.HostPath("C:\\"), {"--log", log}, "", c.env);
    EXPECT_TRUE(run.exited) << "Qt aborted instead";
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_error, c.line + "\n");
    EXPECT_TRUE(run.log.empty()) << Joined(run.log);
    const std::vector<std::string> logged = Lines(TempDrives::ReadHostFile(log).value_or(""));
    ASSERT_EQ(logged.size(), 3u) << Joined(logged);
    EXPECT_TRUE(logged[1].ends_with("check window: " + c.line)) << logged[1];
    EXPECT_TRUE(logged[2].ends_with(" end, exit status 1")) << logged[2];
  }
}

// The run log's events without their time stamps; every line must start with one
// ("2026-12-17 13:14:06 ").
std::vector<std::string> LogEvents(const std::string& host_path) {
  std::vector<std::string> events;
  for (const std::string& line : Lines(TempDrives::ReadHostFile(host_path).value_or(""))) {
    const bool stamped = line.size() > 20 && line[4] == '-' && line[7] == '-' && line[10] == ' ' &&
                         line[13] == ':' && line[16] == ':' && line[19] == ' ';
    EXPECT_TRUE(stamped) << line;
    events.push_back(stamped ? line.substr(20) : line);
  }
  return events;
}

// --choose-source: the toolkit's folder chooser comes first; the folder chosen is the disk
// set's, as with --source; cancelling it ends the program as a cancel does, with no window.
TEST_F(SetupProcess, ChooseSourceAsksForTheFolderFirst) {
  const std::string kit = drives_.HostPath("D:\\SETUP KIT");
  MakeKit(kit);
  const std::string bin = MoveProgramAwayFrom(kit);
  const std::string chooser =
      "chooser Tabrivant Setup: the folder of DISK1.EXE, DISK2.BIN, "
      "DISK3.BIN";

  const std::string log = drives_.root() + "/run.log";
  const Outcome chosen = Run(bin, drives_.HostPath("C:\\"), {"--choose-source", "--log", log}, "",
                             {"TABRIVANT_AGENT_FOLDER=" + kit});
  EXPECT_TRUE(chosen.exited);
  EXPECT_EQ(chosen.exit_code, kExitCancelled) << "stderr: " << chosen.standard_error;
  ASSERT_FALSE(chosen.log.empty());
  EXPECT_EQ(chosen.log.front(), chooser) << Joined(chosen.log);
  EXPECT_TRUE(Has(chosen.log, std::string("label ") + kFirstScreenText)) << Joined(chosen.log);
  const std::vector<std::string> events = LogEvents(log);
  EXPECT_TRUE(Has(events, "source folder D:\\SETUP KIT (chosen)")) << Joined(events);
  EXPECT_TRUE(Has(events, "check disk set D:\\SETUP KIT\\: version 5.0")) << Joined(events);

  fs::remove(log);
  const Outcome cancelled = Run(bin, drives_.HostPath("C:\\"), {"--choose-source", "--log", log});
  EXPECT_TRUE(cancelled.exited);
  EXPECT_EQ(cancelled.exit_code, kExitCancelled) << "stderr: " << cancelled.standard_error;
  EXPECT_EQ(cancelled.log, std::vector<std::string>{chooser}) << Joined(cancelled.log);
  const std::vector<std::string> cancel_events = LogEvents(log);
  ASSERT_GE(cancel_events.size(), 2u) << Joined(cancel_events);
  EXPECT_EQ(cancel_events[cancel_events.size() - 2], "folder chooser cancelled");
  EXPECT_EQ(cancel_events.back(), "end, exit status 5");
}

// --log FILE: one line per event, appended, on a walk through each job and on a start-up box.
// `expected` lists events that must come in that order, others between them allowed.
TEST_F(SetupProcess, LogRecordsEachEventOfTheRun) {
  const std::string kit = drives_.HostPath("D:\\SETUP KIT");
  MakeKit(kit);
  const std::string images = drives_.HostPath("D:\\USED");
  fs::create_directories(images);
  ASSERT_NO_FATAL_FAILURE(WriteUsedImage(images + "/DISK1.IMG"));
  const std::string disk1 = *TempDrives::ReadHostFile(kit + "/DISK1.EXE");
  const std::string full_mode = "Install on this computer, or create full installation disks";
  const std::string log = drives_.root() + "/run.log";
  const std::string version = kTabrivantVersion;
  const std::string first_screen =
      "screen 0: An older version of Tabrivant was not found on this computer.\\r\\r"
      "Choose an option from below and click Next to continue.";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string clicks;
    int exit_code;
    std::vector<std::string> expected;
  } cases[] = {
      {"update floppies into used images",
       {"--floppy-images", images},
       "&Next >|&Next >|&Next >|&Next >|&Next >|&Finish",
       0,
       {"start tabrivant-setup " + version + ", command line: tabrivant-setup --floppy-images " +
            images + " --log " + log + ", current folder: C:\\",
        "floppy images in " + images, "check CS.CFG: loaded",
        "check disk set D:\\SETUP KIT\\: version 5.0", "check older installation: none",
        first_screen,
        "screen 2: This procedure will create diskettes to update\\rTabrivant "
        "to version 5.0 on another computer.\\r\\rThree diskettes are required.\\r\\r"
        "Click on Next to continue.",
        "box \"Floppy drive A: is not empty.  Do you want to\\rdelete ALL files from diskette "
        "and continue?\", answered Yes",
        "file deleted A:\\OLD.TXT, 3 bytes",
        "file written A:\\INSTALL.EXE, " + std::to_string(disk1.size()) + " bytes",
        "screen 5: Insert empty floppy disk 2 and click on Next to continue.",
        "end, exit status 0"}},
      {"install on this computer",
       {},
       full_mode + "|&Next >|&Next >|&Next >|&Next >",
       0,
       {"check older installation: none", first_screen, "folder made C:\\TABRIVAN",
        "file written C:\\TABRIVAN\\INSTALL.EXE, 3002 bytes",
        "file written C:\\TABRIVAN\\SCORE.OVR, 9000 bytes",
        "launch C:\\TABRIVAN\\INSTALL.EXE in C:\\TABRIVAN: started", "end, exit status 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(log);
    StandInLaunchers launchers(StandInLaunchers::Which::kXdgOpen);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--log", log});
    const Outcome run = Run(kit, drives_.HostPath("C:\\"), args, c.clicks);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, c.exit_code) << "stderr: " << run.standard_error;
    launchers.Release();
    const std::vector<std::string> events = LogEvents(log);
    auto at = events.begin();
    for (const std::string& e : c.expected) {
      at = std::find(at, events.end(), e);
      EXPECT_NE(at, events.end()) << "missing or out of order: " << e << Joined(events);
      if (at == events.end()) break;
    }
    EXPECT_TRUE(events.front().starts_with("start tabrivant-setup ")) << Joined(events);
  }

  // A start-up box, and the log appended to, not replaced.
  fs::remove(log);
  TempDrives::WriteHostFile(log, "earlier\n");
  fs::remove(kit + "/DISK2.BIN");
  const Outcome run = Run(kit, drives_.HostPath("C:\\"), {"--log", log});
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::string> lines = Lines(TempDrives::ReadHostFile(log).value_or(""));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "earlier");
  std::vector<std::string> events;
  for (std::size_t i = 1; i < lines.size(); ++i) events.push_back(lines[i].substr(20));
  EXPECT_TRUE(Has(events,
                  "check disk set D:\\SETUP KIT\\: D:\\SETUP KIT\\DISK2.BIN "
                  "not found") ||
              Has(events, "check disk set D:\\SETUP KIT\\: failed"))
      << Joined(events);
  EXPECT_TRUE(Has(events, "box \"File D:\\SETUP KIT\\DISK2.BIN not found.\", answered OK"))
      << Joined(events);
  EXPECT_EQ(events.back(), "end, exit status 1") << Joined(events);
  for (const std::string& e : events) EXPECT_FALSE(e.starts_with("screen ")) << e;
}

// A log that cannot be written: one line on standard error, and the run goes on as without it.
TEST_F(SetupProcess, UnwritableLogGivesOneLineAndTheRunGoesOn) {
  const std::string kit = drives_.HostPath("D:\\SETUP KIT");
  MakeKit(kit);
  const std::string folder = drives_.root();  // a folder: no file can be opened by its name
  const Outcome run = Run(kit, drives_.HostPath("C:\\"), {"--log", folder});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, kExitCancelled);
  EXPECT_TRUE(Has(run.log, std::string("label ") + kFirstScreenText)) << Joined(run.log);
  std::vector<std::string> own;
  for (const std::string& line : Lines(run.standard_error)) {
    if (line.starts_with("tabrivant-setup")) own.push_back(line);
  }
  ASSERT_EQ(own.size(), 1u) << run.standard_error;
  EXPECT_TRUE(own[0].starts_with("tabrivant-setup: cannot write the log " + folder + ": "))
      << own[0];
  EXPECT_TRUE(own[0].ends_with("; going on without it")) << own[0];
}

}  // namespace
