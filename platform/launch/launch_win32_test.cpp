// The Win32 launch (launch_win32.cpp) starting real programs under Wine: a probe of the tests'
// own (testing/launch_probe_win32.cpp) copied into the install folder as INSTALL.EXE, or, for
// a DOS INSTALL.EXE, into the places where DOSBox is found as dosbox.exe or dosbox-x.exe: the
// stand-in emulator, whose record shows the command line it was given (in UTF-8).
//
// Only D: is a temporary drive here: the shell loads parts of the system from C:\WINDOWS as it
// goes, so C: stays Wine's own. The DOSBox cases point the variables of the places where
// DOSBox installs (Program Files, LOCALAPPDATA, SystemDrive, PATH) at D: and write the App
// Paths and DOSBox Staging keys under HKCU for real, in the test's Wine prefix, and put
// everything back afterwards.
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/host_names_win32.h"
#include "platform/files/paths.h"
#include "platform/launch/launch.h"
#include "platform/launch/shell_open_hook.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

using testing::TempDrives;

constexpr char kProbeName[] = "tabrivant_launch_probe.exe";

// The bytes of a file by the program's path, through the file services (its names outside the
// code page by their short names or aliases); nullopt when it cannot be opened.
std::optional<std::string> ReadProgramFile(const std::string& path) {
  const int handle = Files().OpenRead(path);
  if (handle < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  int got;
  while ((got = Files().Read(handle, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  Files().Close(handle);
  return bytes;
}

// The probe's bytes; it is built beside the test program.
std::string ProbeBytes() {
  return ReadProgramFile(JustPathname(Files().ProgramPath()) + "\\" + kProbeName).value_or("");
}

// `utf8` in UTF-16, and back.
std::string Utf8(std::wstring_view wide) { return win32::Utf8Of(wide); }

// The record the probe in `folder` (the program's path) writes, once it holds `lines` lines;
// nullopt when it did not come within a limit generous for a loaded machine.
std::optional<std::string> AwaitRecord(const std::string& folder, int lines) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < limit) {
    const std::optional<std::string> text = ReadProgramFile(folder + "\\LAUNCHED.TXT");
    if (text.has_value() && std::count(text->begin(), text->end(), '\n') >= lines) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// Lets the probe in `folder` finish, and waits for it: its folder goes with the drives.
void Release(const std::string& folder) {
  EXPECT_TRUE(Files().Close(Files().Create(folder + "\\RELEASE")));
  EXPECT_TRUE(AwaitRecord(folder, 3).has_value());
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
  for (const LaunchRequest& c : cases) EXPECT_EQ(LaunchOpen(c), LaunchResult::kFailed) << c.file;
  EXPECT_FALSE(drives_.ReadFile("D:\\TABRIVAN\\LAUNCHED.TXT").has_value());
}

// ---- A DOS INSTALL.EXE: DOSBox -------------------------------------------------------------

// Environment variables (values in UTF-8) set for a while, put back as they were (or removed)
// afterwards.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      ::SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
  }
  void Set(const std::string& name, const std::string& value) {
    const std::wstring wide_name = win32::WideOfUtf8(name);
    wchar_t buffer[32768];
    const DWORD got = ::GetEnvironmentVariableW(wide_name.c_str(), buffer, std::size(buffer));
    saved_.emplace_back(wide_name, got == 0 || got >= std::size(buffer)
                                       ? std::nullopt
                                       : std::optional<std::wstring>(std::wstring(buffer, got)));
    ::SetEnvironmentVariableW(wide_name.c_str(), win32::WideOfUtf8(value).c_str());
  }
  std::string Get(const std::string& name) const {
    wchar_t buffer[32768];
    const DWORD got =
        ::GetEnvironmentVariableW(win32::WideOfUtf8(name).c_str(), buffer, std::size(buffer));
    return got == 0 || got >= std::size(buffer) ? "" : Utf8(std::wstring_view(buffer, got));
  }

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// A string value under HKCU (`value_name` nullptr: the key's default value) while it lives,
// written for real into the test's Wine prefix. The key must not exist before; it goes after.
class ScopedUserRegistryValue {
 public:
  ScopedUserRegistryValue(std::string key, const char* value_name, const std::string& data)
      : key_(std::move(key)) {
    HKEY key_handle = nullptr;
    DWORD disposition = 0;
    created_ = ::RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                 nullptr, &key_handle, &disposition) == ERROR_SUCCESS;
    if (!created_) return;
    fresh_ = disposition == REG_CREATED_NEW_KEY;
    written_ = ::RegSetValueExA(key_handle, value_name, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
    ::RegCloseKey(key_handle);
  }
  ~ScopedUserRegistryValue() {
    if (created_) ::RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
  }
  ScopedUserRegistryValue(const ScopedUserRegistryValue&) = delete;
  ScopedUserRegistryValue& operator=(const ScopedUserRegistryValue&) = delete;
  bool ok() const { return created_ && fresh_ && written_; }

 private:
  std::string key_;
  bool created_ = false;
  bool fresh_ = false;
  bool written_ = false;
};

constexpr char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The arguments of a Windows command line (in UTF-8) as the C runtime reads them.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(win32::WideOfUtf8(line).c_str(), &count);
  std::vector<std::string> split;
  for (int i = 0; args != nullptr && i < count; ++i) split.push_back(Utf8(args[i]));
  ::LocalFree(args);
  return split;
}

// The DOSBox arguments that run D:\TABRIVAN\INSTALL.EXE there, after the program's name: the
// user's [autoexec] skipped before the commands.
const std::vector<std::string> kRunInDosBox = {"-noautoexec", "-c", "mount d \"D:\\\"", "-c",
                                               "d:",          "-c", "cd \\TABRIVAN",    "-c",
                                               "INSTALL.EXE"};

const LaunchRequest kDosRequest{"D:\\TABRIVAN\\INSTALL.EXE", "D:\\TABRIVAN", ""};
const std::string kDosProgram = "MZ" + std::string(600, '\x90');

// Where COM stands on this thread, found by asking for a multithreaded apartment: S_OK when
// COM was not initialised, RPC_E_CHANGED_MODE in a single-threaded apartment. Leaves it as it
// was.
HRESULT ComApartmentProbe() {
  const HRESULT result = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(result)) ::CoUninitialize();
  return result;
}

// The variables of every place where DOSBox installs pointing into D:, put back afterwards.
// Each test makes its own D: drive.
class DosBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = ProbeBytes();
    ASSERT_FALSE(probe_.empty()) << kProbeName;
    environment_.Set("ProgramFiles", "D:\\Program Files");
    environment_.Set("ProgramW6432", "D:\\Program Files");
    environment_.Set("ProgramFiles(x86)", "D:\\Program Files (x86)");
    environment_.Set("LOCALAPPDATA", "D:\\Users\\Me\\AppData\\Local");
    environment_.Set("SystemDrive", "D:");
  }

  ScopedEnvironment environment_;
  std::string probe_;
};

// The command line of what a launch started in `folder` (the program's path), split into
// arguments, once it is there; nullopt when nothing came. Checks that it runs there (its
// working folder, as the probe gives it in UTF-8, is spelled `folder` here) and was not waited
// for, then lets it finish and clears its record for the next launch.
std::optional<std::vector<std::string>> StartedInInstallFolder(
    const std::string& folder = kDosRequest.working_dir) {
  const std::optional<std::string> record = AwaitRecord(folder, 2);
  if (!record.has_value()) return std::nullopt;
  EXPECT_EQ(win32::Names().ProgramPathOf(win32::WideOfUtf8(record->substr(0, record->find('\n')))),
            folder);
  EXPECT_EQ(record->find("finished"), std::string::npos) << "the launch waited";
  std::string command = record->substr(record->find('\n') + 1);
  command.pop_back();  // the line's end
  Release(folder);
  EXPECT_TRUE(Files().DeleteFile(folder + "\\LAUNCHED.TXT"));
  EXPECT_TRUE(Files().DeleteFile(folder + "\\RELEASE"));
  return SplitCommandLine(command);
}

// Every place where DOSBox is found, in the order they are tried, one case each: the case
// fills its place, every later place holds a DOSBox as well, and its own program must be the
// one that runs, with the whole command line.
TEST_F(DosBoxTest, FindsDosBoxInEachPlaceInOrder) {
  enum class Known { kThere, kOnPath, kAppPaths, kStagingPath };
  const struct Place {
    const char* what;
    const char* program;  // the stand-in's path, as the launch must start it
    Known known;          // what makes it known besides its being there
    const char* name;     // the folder put on PATH, the App Paths key's name, or the value
  } kPlaces[] = {
      {"dosbox.exe on PATH", "D:\\Tools\\dosbox.exe", Known::kOnPath, "D:\\Tools"},
      {"dosbox-x.exe on PATH", "D:\\Tools X\\dosbox-x.exe", Known::kOnPath, "D:\\Tools X"},
      {"dosbox.exe under App Paths", "D:\\Emulators\\DOS Box\\DOSBox.exe", Known::kAppPaths,
       "dosbox.exe"},
      {"dosbox-x.exe under App Paths", "D:\\Emulators\\X\\DOSBox-X.exe", Known::kAppPaths,
       "dosbox-x.exe"},
      {"DOSBox Staging's folder in its registry key", "D:\\Games\\DOSBox Staging\\dosbox.exe",
       Known::kStagingPath, "D:\\Games\\DOSBox Staging"},
      {"DOSBox Staging installed per user",
       "D:\\Users\\Me\\AppData\\Local\\Programs\\DOSBox Staging\\dosbox.exe", Known::kThere,
       nullptr},
      {"DOSBox-X on the system drive", "D:\\DOSBox-X\\dosbox-x.exe", Known::kThere, nullptr},
      {"DOSBox in Program Files", "D:\\Program Files (x86)\\DOSBox-0.74-3\\dosbox.exe",
       Known::kThere, nullptr},
      {"DOSBox-X in Program Files", "D:\\Program Files\\DOSBox-X 2025.02.01\\dosbox-x.exe",
       Known::kThere, nullptr},
  };
  TempDrives drives("d");
  drives.WriteFile(kDosRequest.file, kDosProgram);
  ScopedWindowsKind windows(WindowsKind::k64Bit);
  // From the last place to the first: each case adds its own place before the ones already
  // filled.
  std::string path = environment_.Get("PATH");
  std::vector<std::unique_ptr<ScopedUserRegistryValue>> registry;
  for (std::size_t i = std::size(kPlaces); i-- > 0;) {
    const Place& place = kPlaces[i];
    SCOPED_TRACE(place.what);
    drives.WriteFile(place.program, probe_);
    switch (place.known) {
      case Known::kThere:
        break;
      case Known::kOnPath:
        path = std::string(place.name) + ";" + path;
        break;
      case Known::kAppPaths:
        registry.push_back(std::make_unique<ScopedUserRegistryValue>(
            std::string(kAppPathsKey) + place.name, nullptr,
            std::string("\"") + place.program + "\""));
        break;
      case Known::kStagingPath:
        registry.push_back(std::make_unique<ScopedUserRegistryValue>("Software\\dosbox-staging",
                                                                     "Path", place.name));
        break;
    }
    ASSERT_TRUE(registry.empty() || registry.back()->ok()) << "a registry key could not be made";
    ScopedEnvironment with_path;
    with_path.Set("PATH", path);

    EXPECT_EQ(LaunchOpen(kDosRequest), LaunchResult::kStarted);
    const std::optional<std::vector<std::string>> args = StartedInInstallFolder();
    if (!args.has_value() || args->empty()) {
      ADD_FAILURE() << "nothing was started";
      continue;  // the earlier places are still worth trying
    }
    EXPECT_EQ(args->front(), place.program);
    EXPECT_EQ(std::vector<std::string>(args->begin() + 1, args->end()), kRunInDosBox);
  }
}

TEST_F(DosBoxTest, RunsTheDosProgramThroughDosBox) {
  enum class Shell { kReal, kFails, kStarts };
  const std::string kBroken = "not a program at all";
  struct StandIn {
    const char* path;  // where DOSBox.exe lies
    bool works;        // the probe, else bytes that cannot be started
  };
  const struct {
    const char* what;
    WindowsKind windows;
    bool dos;  // INSTALL.EXE is a DOS program, else the probe (a Windows program)
    Shell shell;
    std::vector<StandIn> dosboxes;
    bool shell_asked;
    LaunchResult result;
    // The program that runs in D:\TABRIVAN: a DOSBox.exe, or INSTALL.EXE itself when
    // `started` is "INSTALL.EXE"; nullptr: nothing.
    const char* started;
  } kCases[] = {
      {"64-bit Windows: straight to DOSBox, newest first",
       WindowsKind::k64Bit,
       true,
       Shell::kStarts,
       {{"D:\\Program Files (x86)\\DOSBox-0.74\\DOSBox.exe", true},
        {"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true},
        {"D:\\Program Files\\DOSBox-0.75\\README.TXT", true}},
       false,
       LaunchResult::kStarted,
       "D:\\Program Files\\DOSBox-0.74-3\\dosbox.exe"},
      {"the newest DOSBox cannot start, the next one does",
       WindowsKind::k64Bit,
       true,
       Shell::kFails,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true},
        {"D:\\Program Files (x86)\\DOSBox-0.80\\DOSBox.exe", false}},
       false,
       LaunchResult::kStarted,
       "D:\\Program Files\\DOSBox-0.74-3\\dosbox.exe"},
      {"no DOSBox",
       WindowsKind::k64Bit,
       true,
       Shell::kStarts,
       {{"D:\\Program Files\\DOSBox-0.74-3\\README.TXT", true}},
       false,
       LaunchResult::kNoDosEmulator,
       nullptr},
      {"only a DOSBox that cannot start",
       WindowsKind::k64Bit,
       true,
       Shell::kFails,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", false}},
       false,
       LaunchResult::kNoDosEmulator,
       nullptr},
      {"32-bit Windows: DOSBox when the shell cannot",
       WindowsKind::k32Bit,
       true,
       Shell::kFails,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true}},
       true,
       LaunchResult::kStarted,
       "D:\\Program Files\\DOSBox-0.74-3\\dosbox.exe"},
      {"32-bit Windows: the shell starts the DOS program itself",
       WindowsKind::k32Bit,
       true,
       Shell::kStarts,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true}},
       true,
       LaunchResult::kStarted,
       nullptr},
      {"a Windows INSTALL.EXE the shell cannot start",
       WindowsKind::k64Bit,
       false,
       Shell::kFails,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true}},
       true,
       LaunchResult::kFailed,
       nullptr},
      {"a Windows INSTALL.EXE goes through the shell",
       WindowsKind::kHost,
       false,
       Shell::kReal,
       {{"D:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe", true}},
       true,
       LaunchResult::kStarted,
       "INSTALL.EXE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDrives drives("d");
    drives.WriteFile(kDosRequest.file, c.dos ? kDosProgram : probe_);
    for (const StandIn& dosbox : c.dosboxes) {
      drives.WriteFile(dosbox.path, dosbox.works ? probe_ : kBroken);
    }
    ScopedWindowsKind windows(c.windows);
    struct Asked {
      LaunchRequest request;
      HRESULT apartment;  // ComApartmentProbe() inside the shell's open action
    };
    std::vector<Asked> asked;
    std::optional<ScopedShellOpen> shell;
    if (c.shell != Shell::kReal) {
      shell.emplace([&asked, &c](const LaunchRequest& r) {
        asked.push_back({r, ComApartmentProbe()});
        return c.shell == Shell::kStarts;
      });
    }
    const HRESULT apartment_before = ComApartmentProbe();

    EXPECT_EQ(LaunchOpen(kDosRequest), c.result);
    // COM is as it was before the launch, and was apartment-threaded while the shell ran.
    EXPECT_EQ(ComApartmentProbe(), apartment_before);
    if (c.shell != Shell::kReal) {
      ASSERT_EQ(asked.size(), c.shell_asked ? 1u : 0u) << "the shell was asked, or was not";
      for (const Asked& a : asked) {
        EXPECT_EQ(a.request.file, kDosRequest.file);
        EXPECT_EQ(a.request.working_dir, kDosRequest.working_dir);
        EXPECT_EQ(a.request.parameters, kDosRequest.parameters);
        EXPECT_EQ(a.apartment, RPC_E_CHANGED_MODE) << "COM is not apartment-threaded";
      }
    }
    if (c.started == nullptr) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      EXPECT_FALSE(drives.ReadFile("D:\\TABRIVAN\\LAUNCHED.TXT").has_value())
          << "a program was started";
      continue;
    }
    const std::optional<std::vector<std::string>> args = StartedInInstallFolder();
    ASSERT_TRUE(args.has_value()) << "nothing was started";
    ASSERT_FALSE(args->empty());
    if (std::string(c.started) == "INSTALL.EXE") {
      EXPECT_EQ(args->size(), 1u);
      EXPECT_TRUE(args->front().ends_with("\\INSTALL.EXE")) << args->front();
    } else {
      EXPECT_EQ(args->front(), c.started);
      EXPECT_EQ(std::vector<std::string>(args->begin() + 1, args->end()), kRunInDosBox);
    }
  }
}

// ---- Names outside the code page -----------------------------------------------------------

constexpr char kPolishUser[] = "\xC5\x81ukasz";          // Łukasz
constexpr char kCjkUser[] = "\xE7\x94\xB0\xE4\xB8\xAD";  // 田中
constexpr char kPolishFolder[] =
    "\xC5\x81\xC3\xB3"
    "d\xC5\xBA";                                                       // Łódź
constexpr char kCjkFolder[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語

// DOSBox Staging installed per user, for a user whose name the code page cannot spell: found
// under %LOCALAPPDATA% and started by its host path, with the same command line.
TEST_F(DosBoxTest, FindsStagingUnderAUserNamedOutsideTheCodePage) {
  for (const char* user : {kPolishUser, kCjkUser}) {
    SCOPED_TRACE(user);
    TempDrives drives("d");
    drives.WriteFile(kDosRequest.file, kDosProgram);
    const std::string local = std::string("D:\\Users\\") + user + "\\AppData\\Local";
    const std::string dosbox = local + "\\Programs\\DOSBox Staging\\dosbox.exe";
    TempDrives::WriteUtf8HostFile(drives.DriveFolder('d'), dosbox.substr(3), probe_);
    ScopedEnvironment environment;
    environment.Set("LOCALAPPDATA", local);
    ScopedWindowsKind windows(WindowsKind::k64Bit);

    EXPECT_EQ(LaunchOpen(kDosRequest), LaunchResult::kStarted);
    const std::optional<std::vector<std::string>> args = StartedInInstallFolder();
    if (!args.has_value() || args->empty()) {
      ADD_FAILURE() << "nothing was started";
      continue;
    }
    EXPECT_EQ(args->front(), dosbox);
    EXPECT_EQ(std::vector<std::string>(args->begin() + 1, args->end()), kRunInDosBox);
  }
}

// Short names used, or not (a volume that keeps none, where the program hands out aliases of
// its own), while it lives.
class ShortNamesUsed {
 public:
  explicit ShortNamesUsed(bool use) { win32::UseShortNames(use); }
  ~ShortNamesUsed() { win32::UseShortNames(true); }
  ShortNamesUsed(const ShortNamesUsed&) = delete;
  ShortNamesUsed& operator=(const ShortNamesUsed&) = delete;
};

// An install folder named outside the code page, given as the program spells it (the volume's
// short name, or the program's alias): a Windows INSTALL.EXE is started there through the shell;
// a DOS one through DOSBox, which inside a drive knows neither short names nor aliases, so the
// folder is mounted itself as its drive's root: by the volume's short path, which DOSBox 0.74
// reads from its command line in the code page, or where the volume keeps no short names by
// its long path.
TEST_F(DosBoxTest, StartsInAnInstallFolderNamedOutsideTheCodePage) {
  constexpr char kDosBox[] = "D:\\Program Files\\DOSBox-0.74-3\\dosbox.exe";
  for (const bool short_names : {true, false}) {
    for (const char* name : {kPolishFolder, kCjkFolder}) {
      for (const bool dos : {false, true}) {
        SCOPED_TRACE(std::string(short_names ? "short names, " : "no short names, ") + name +
                     (dos ? ", DOS program" : ", Windows program"));
        const ShortNamesUsed used(short_names);
        TempDrives drives("d");
        TempDrives::WriteUtf8HostFile(drives.DriveFolder('d'), std::string(name) + "\\INSTALL.EXE",
                                      dos ? kDosProgram : probe_);
        drives.WriteFile(kDosBox, probe_);
        const std::string folder = win32::Names().ProgramPathOf(L"D:\\" + win32::WideOfUtf8(name));
        ASSERT_TRUE(folder.starts_with("D:\\") && folder.find('~') != std::string::npos) << folder;
        const std::string file = folder + "\\INSTALL.EXE";
        ScopedWindowsKind windows(dos ? WindowsKind::k64Bit : WindowsKind::kHost);

        EXPECT_EQ(LaunchOpen(LaunchRequest{file, folder, ""}), LaunchResult::kStarted);
        const std::optional<std::vector<std::string>> args = StartedInInstallFolder(folder);
        if (!args.has_value() || args->empty()) {
          ADD_FAILURE() << "nothing was started";
          continue;
        }
        if (!dos) {
          EXPECT_EQ(args->size(), 1u);
          EXPECT_EQ(win32::Names().ProgramPathOf(win32::WideOfUtf8(args->front())), file)
              << args->front();
          continue;
        }
        EXPECT_EQ(args->front(), kDosBox);
        const std::string mounted = short_names ? folder : std::string("D:\\") + name;
        const std::vector<std::string> expected = {
            "-noautoexec", "-c",         "mount d \"" + mounted + "\"", "-c", "d:", "-c", "cd \\",
            "-c",          "INSTALL.EXE"};
        EXPECT_EQ(std::vector<std::string>(args->begin() + 1, args->end()), expected);
      }
    }
  }
}

}  // namespace
}  // namespace platform
