// The Win32 launch (launch_win32.cpp) starting real programs under Wine: a probe of the tests'
// own (testing/launch_probe_win32.cpp) copied into the install folder as INSTALL.EXE, or, for
// a DOS INSTALL.EXE that the shell cannot start, into a DOSBox folder as DOSBox.exe.
//
// Only D: is a temporary drive here: the shell loads parts of the system from C:\WINDOWS as it
// goes, so C: stays Wine's own. The DOSBox cases point the Program Files variables at D: and
// write the App Paths key under HKCU, and put both back afterwards.
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/paths.h"
#include "platform/launch/launch.h"
#include "platform/launch/shell_open_hook.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

using testing::TempDrives;

constexpr char kProbeName[] = "tabrivant_launch_probe.exe";

// The probe's bytes; it is built beside the test program.
std::string ProbeBytes() {
  const std::string probe = JustPathname(Files().ProgramPath()) + "\\" + kProbeName;
  const int handle = Files().OpenRead(probe);
  if (handle < 0) return "";
  std::string bytes;
  char buffer[65536];
  int got;
  while ((got = Files().Read(handle, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  Files().Close(handle);
  return bytes;
}

// The record the probe in `folder` writes, once it holds `lines` lines; nullopt when it did
// not come within a limit generous for a loaded machine.
std::optional<std::string> AwaitRecord(const TempDrives& drives, const std::string& folder,
                                       int lines) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < limit) {
    const std::optional<std::string> text = drives.ReadFile(folder + "\\LAUNCHED.TXT");
    if (text.has_value() && std::count(text->begin(), text->end(), '\n') >= lines) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// Lets the probe in `folder` finish, and waits for it: its folder goes with the drives.
void Release(const TempDrives& drives, const std::string& folder) {
  drives.WriteFile(folder + "\\RELEASE", "");
  EXPECT_TRUE(AwaitRecord(drives, folder, 3).has_value());
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bytes = ProbeBytes();
    ASSERT_FALSE(bytes.empty()) << kProbeName;
    drives_.WriteFile("D:\\TABRIVAN\\INSTALL.EXE", bytes);
    drives_.WriteFile("D:\\OTHER\\INSTALL.EXE", bytes);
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
    ASSERT_EQ(LaunchOpen(LaunchRequest{file, c.folder, c.parameters}), LaunchResult::kStarted);
    const std::optional<std::string> record = AwaitRecord(drives_, c.folder, 2);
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
    Release(drives_, c.folder);
  }
}

TEST_F(LaunchTest, ReportsAStartThatFailed) {
  static const LaunchRequest cases[] = {
      {"D:\\TABRIVAN\\MISSING.EXE", "D:\\TABRIVAN", ""},
      {"E:\\TABRIVAN\\INSTALL.EXE", "E:\\TABRIVAN", ""},  // no such drive
  };
  for (const LaunchRequest& c : cases) EXPECT_EQ(LaunchOpen(c), LaunchResult::kFailed) << c.file;
  EXPECT_FALSE(drives_.ReadFile("D:\\TABRIVAN\\LAUNCHED.TXT").has_value());
}

// ---- A DOS INSTALL.EXE that the shell cannot start ------------------------------------------

constexpr char kAppPathsKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\dosbox.exe";

// Environment variables set for a while, put back as they were (or removed) afterwards.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      ::SetEnvironmentVariableA(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
  }
  void Set(const std::string& name, const std::string& value) {
    char buffer[32768];
    const DWORD got = ::GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
    saved_.emplace_back(name, got == 0 || got >= sizeof buffer
                                  ? std::nullopt
                                  : std::optional<std::string>(std::string(buffer, got)));
    ::SetEnvironmentVariableA(name.c_str(), value.c_str());
  }
  std::string Get(const std::string& name) const {
    char buffer[32768];
    const DWORD got = ::GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
    return got == 0 || got >= sizeof buffer ? "" : std::string(buffer, got);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The per-user App Paths key for dosbox.exe, with `program` as its default value, while it
// lives. The key must not exist before.
class ScopedAppPath {
 public:
  explicit ScopedAppPath(const std::string& program) {
    HKEY key = nullptr;
    created_ = ::RegCreateKeyExA(HKEY_CURRENT_USER, kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE,
                                 nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (!created_) return;
    written_ =
        ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                         static_cast<DWORD>(program.size() + 1)) == ERROR_SUCCESS;
    ::RegCloseKey(key);
  }
  ~ScopedAppPath() {
    if (created_) ::RegDeleteKeyA(HKEY_CURRENT_USER, kAppPathsKey);
  }
  ScopedAppPath(const ScopedAppPath&) = delete;
  ScopedAppPath& operator=(const ScopedAppPath&) = delete;
  bool ok() const { return created_ && written_; }

 private:
  bool created_ = false;
  bool written_ = false;
};

// The arguments of a Windows command line as the C runtime reads them.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  const std::wstring wide(line.begin(), line.end());  // the lines here are ASCII
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> split;
  for (int i = 0; args != nullptr && i < count; ++i) {
    const std::wstring arg = args[i];
    split.emplace_back(arg.begin(), arg.end());
  }
  ::LocalFree(args);
  return split;
}

TEST(LaunchDosProgram, RunsItThroughDosBoxWhenTheShellCannot) {
  const std::string probe = ProbeBytes();
  ASSERT_FALSE(probe.empty()) << kProbeName;
  const std::string kDosProgram = "MZ" + std::string(600, '\x90');
  const std::string kBroken = "not a program at all";
  enum class Shell { kReal, kFails, kStarts };
  enum class Installer { kDos, kWindows };
  struct StandIn {
    const char* path;  // where DOSBox.exe lies
    bool works;        // the probe, else bytes that cannot be started
  };
  // The DOSBox arguments that run D:\TABRIVAN\INSTALL.EXE there, after the program's name.
  const std::vector<std::string> kRun = {
      "-c", "mount d \"D:\\\"", "-c", "d:", "-c", "cd \\TABRIVAN", "-c", "INSTALL.EXE"};
  const struct {
    const char* what;
    Installer installer;
    Shell shell;
    std::vector<StandIn> dosboxes;
    const char* app_path;     // the App Paths value; nullptr: no key
    const char* path_folder;  // put before PATH; nullptr: PATH as it is
    LaunchResult result;
    // The program that runs in D:\TABRIVAN: a DOSBox.exe (and its whole command line when
    // given), or INSTALL.EXE itself when `started` is "INSTALL.EXE"; nullptr: nothing.
    const char* started;
    const char* command_line;
  } kCases[] = {
      {"DOSBox in Program Files, newest first",
       Installer::kDos,
       Shell::kFails,
       {{"D:\\Program Files (x86)\\DOSBox-0.74\\DOSBox.exe", true},
        {"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true},
        {"D:\\Program Files\\DOSBox-0.75\\README.TXT", true}},
       nullptr,
       nullptr,
       LaunchResult::kStarted,
       "D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe",
       "\"D:\\Program Files\\DOSBox-0.74-3\\dosbox.exe\" -c \"mount d \\\"D:\\\\\\\"\" -c d: -c "
       "\"cd \\TABRIVAN\" -c INSTALL.EXE"},
      {"the newest DOSBox cannot start, the next one does",
       Installer::kDos,
       Shell::kFails,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true},
        {"D:\\Program Files (x86)\\DOSBox-0.80\\DOSBox.exe", false}},
       nullptr,
       nullptr,
       LaunchResult::kStarted,
       "D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe",
       nullptr},
      {"DOSBox through App Paths",
       Installer::kDos,
       Shell::kFails,
       {{"D:\\Emulators\\DOS Box\\DOSBox.exe", true}},
       "\"D:\\Emulators\\DOS Box\\DOSBox.exe\"",
       nullptr,
       LaunchResult::kStarted,
       "D:\\Emulators\\DOS Box\\DOSBox.exe",
       nullptr},
      {"DOSBox on the PATH before App Paths and Program Files",
       Installer::kDos,
       Shell::kFails,
       {{"D:\\Tools\\dosbox.exe", true},
        {"D:\\Emulators\\DOSBox.exe", true},
        {"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true}},
       "D:\\Emulators\\DOSBox.exe",
       "D:\\Tools",
       LaunchResult::kStarted,
       "D:\\Tools\\dosbox.exe",
       "D:\\Tools\\dosbox.exe -c \"mount d \\\"D:\\\\\\\"\" -c d: -c \"cd \\TABRIVAN\" -c "
       "INSTALL.EXE"},
      {"no DOSBox",
       Installer::kDos,
       Shell::kFails,
       {{"D:\\Program Files\\DOSBox-0.74-3\\README.TXT", true}},
       nullptr,
       nullptr,
       LaunchResult::kNoDosEmulator,
       nullptr,
       nullptr},
      {"only a DOSBox that cannot start",
       Installer::kDos,
       Shell::kFails,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", false}},
       nullptr,
       nullptr,
       LaunchResult::kNoDosEmulator,
       nullptr,
       nullptr},
      {"the shell starts the DOS program itself",
       Installer::kDos,
       Shell::kStarts,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true}},
       nullptr,
       nullptr,
       LaunchResult::kStarted,
       nullptr,
       nullptr},
      {"a Windows INSTALL.EXE the shell cannot start",
       Installer::kWindows,
       Shell::kFails,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true}},
       nullptr,
       nullptr,
       LaunchResult::kFailed,
       nullptr,
       nullptr},
      {"a Windows INSTALL.EXE goes through the shell",
       Installer::kWindows,
       Shell::kReal,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true}},
       nullptr,
       nullptr,
       LaunchResult::kStarted,
       "INSTALL.EXE",
       nullptr},
  };
  const LaunchRequest request{"D:\\TABRIVAN\\INSTALL.EXE", "D:\\TABRIVAN", ""};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDrives drives("d");
    drives.WriteFile(request.file, c.installer == Installer::kDos ? kDosProgram : probe);
    for (const StandIn& dosbox : c.dosboxes) {
      drives.WriteFile(dosbox.path, dosbox.works ? probe : kBroken);
    }
    ScopedEnvironment environment;
    environment.Set("ProgramFiles", "D:\\Program Files");
    environment.Set("ProgramW6432", "D:\\Program Files");
    environment.Set("ProgramFiles(x86)", "D:\\Program Files (x86)");
    if (c.path_folder != nullptr) {
      environment.Set("PATH", std::string(c.path_folder) + ";" + environment.Get("PATH"));
    }
    std::optional<ScopedAppPath> app_path;
    if (c.app_path != nullptr) {
      app_path.emplace(c.app_path);
      ASSERT_TRUE(app_path->ok()) << "the App Paths key could not be written";
    }
    std::vector<LaunchRequest> asked;
    std::optional<ScopedShellOpen> shell;
    if (c.shell != Shell::kReal) {
      shell.emplace([&asked, &c](const LaunchRequest& r) {
        asked.push_back(r);
        return c.shell == Shell::kStarts;
      });
    }

    EXPECT_EQ(LaunchOpen(request), c.result);
    if (c.shell != Shell::kReal) {
      // The shell is asked first, with the request as it came.
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].file, request.file);
      EXPECT_EQ(asked[0].working_dir, request.working_dir);
      EXPECT_EQ(asked[0].parameters, request.parameters);
    }
    if (c.started == nullptr) {
      // Whatever the launch started would write its record at once: give it a moment.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      EXPECT_FALSE(drives.ReadFile("D:\\TABRIVAN\\LAUNCHED.TXT").has_value())
          << "a program was started";
      continue;
    }
    const std::optional<std::string> record = AwaitRecord(drives, request.working_dir, 2);
    ASSERT_TRUE(record.has_value()) << "nothing was started";
    EXPECT_EQ(record->substr(0, record->find('\n')), request.working_dir);
    std::string command = record->substr(record->find('\n') + 1);
    command.pop_back();  // the line's end
    const std::vector<std::string> args = SplitCommandLine(command);
    ASSERT_FALSE(args.empty()) << command;
    if (std::string(c.started) == "INSTALL.EXE") {
      EXPECT_EQ(args.size(), 1u) << command;
      EXPECT_TRUE(args[0].ends_with("\\INSTALL.EXE")) << command;
    } else {
      if (c.command_line != nullptr) {
        EXPECT_EQ(command, c.command_line);
      }
      // The program as found (its name in any case), then the DOSBox arguments.
      EXPECT_EQ(::lstrcmpiA(args[0].c_str(), c.started), 0) << args[0];
      EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()), kRun) << command;
    }
    EXPECT_EQ(record->find("finished"), std::string::npos) << "the launch waited";
    Release(drives, request.working_dir);
  }
}

}  // namespace
}  // namespace platform
