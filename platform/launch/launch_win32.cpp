// Win32 backend of the shell's "open" action (platform/launch/launch.h).
//
// Implemented:
//  - ShellExecuteExA with the verb "open", the working folder, the parameters (none when
//    empty), no owner window and SW_SHOWNORMAL, COM initialised on the thread around it
//    (apartment-threaded, as ShellExecuteEx asks of its callers). The shell's own error boxes
//    are suppressed (SEE_MASK_FLAG_NO_UI), and the call returns once the start is complete
//    (SEE_MASK_NOASYNC), as the caller ends soon after. The new process's handle is asked for only
//    to be closed at once: nothing waits for the program or watches it.
//  - A DOS program ("MZ" without a PE header) runs in DOSBox with the command line of
//    platform/launch/dos_emulator.h: the user's [autoexec] skipped, the drive roots mounted
//    under their own letters, the working folder made current, the program run there. On
//    64-bit Windows, which runs no DOS program, it goes to DOSBox straight away: the shell
//    could not start it and may show a window of its own saying so. On 32-bit Windows the
//    shell is asked first.
//  - DOSBox is looked for in the places of kDosBoxPlaces below, in that order: the programs
//    dosbox.exe (DOSBox, DOSBox Staging) and dosbox-x.exe (DOSBox-X) on PATH and under App
//    Paths, then where today's builds install themselves, then Program Files. The first
//    program found that starts is used: CreateProcessA with the working folder and
//    SW_SHOWNORMAL, its handles closed at once.
//  - Test seams: the shell's open action and the kind of Windows (shell_open_hook.h).
// Left out: a Windows program, or any other file, that the shell cannot start is never handed
// to DOSBox.
//
// Returns kStarted when the shell or DOSBox started the program, kNoDosEmulator when a DOS
// program found no DOSBox that would start, kFailed otherwise, without a word in every case.
#include <windows.h>
// objbase.h and shellapi.h need the types of windows.h first.
#include <objbase.h>
#include <shellapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/scoped_handle_win32.h"
#include "platform/launch/dos_emulator.h"
#include "platform/launch/launch.h"
#include "platform/launch/shell_open_hook.h"

namespace platform {
namespace {

using win32::ScopedHandle;

// Where DOSBox is looked for.
enum class Where {
  kPath,              // `program` in each folder of PATH
  kAppPaths,          // the default value of the App Paths key for `program`: HKCU, then HKLM
  kRegisteredFolder,  // `program` in the folder named by the value `name` of the HKCU key `base`
  kUnderVariable,     // `program` in the folder `name` under the folder in the variable `base`
  kProgramFiles,      // `program` in each folder matching `name` in the Program Files folders,
                      // newest version first
};

struct DosBoxPlace {
  Where where;
  const char* program;
  const char* base;
  const char* name;
};

// The places where DOSBox is looked for, in this order; the first program found that starts
// is used. A place without the program, or without its variable or registry value, is passed.
constexpr DosBoxPlace kDosBoxPlaces[] = {
    // Where the user has made a program known by its name.
    {Where::kPath, "dosbox.exe", nullptr, nullptr},
    {Where::kPath, "dosbox-x.exe", nullptr, nullptr},
    {Where::kAppPaths, "dosbox.exe", nullptr, nullptr},
    {Where::kAppPaths, "dosbox-x.exe", nullptr, nullptr},
    // DOSBox Staging installs per user; its installer keeps its folder in the value "Path".
    {Where::kRegisteredFolder, "dosbox.exe", "Software\\dosbox-staging", "Path"},
    {Where::kUnderVariable, "dosbox.exe", "LOCALAPPDATA", "Programs\\DOSBox Staging"},
    // DOSBox-X installs at the root of the system drive unless told otherwise.
    {Where::kUnderVariable, "dosbox-x.exe", "SystemDrive", "DOSBox-X"},
    // DOSBox ("DOSBox-0.74-3"), and any build installed for all users.
    {Where::kProgramFiles, "dosbox.exe", nullptr, "DOSBox*"},
    {Where::kProgramFiles, "dosbox-x.exe", nullptr, "DOSBox-X*"},
};

constexpr char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// The Program Files folders: on 64-bit Windows the first and the last name the same one.
constexpr const char* kProgramFilesVariables[] = {"ProgramFiles", "ProgramFiles(x86)",
                                                  "ProgramW6432"};

ShellOpenAction& ShellOpenForTesting() {
  static ShellOpenAction action;
  return action;
}

WindowsKind& WindowsKindForTesting() {
  static WindowsKind kind = WindowsKind::kHost;
  return kind;
}

// Whether this Windows runs no DOS program itself: 64-bit Windows runs none, a 64-bit program
// runs only there, and a 32-bit one there under WOW64.
bool RunsNoDosPrograms() {
  switch (WindowsKindForTesting()) {
    case WindowsKind::k32Bit:
      return false;
    case WindowsKind::k64Bit:
      return true;
    case WindowsKind::kHost:
      break;
  }
#if defined(_WIN64)
  return true;
#else
  BOOL wow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
#endif
}

// COM initialised on this thread, apartment-threaded, while it lives, as ShellExecuteEx asks:
// shell extensions that it may load need a single-threaded apartment. A thread that already
// has COM keeps it as it is (a call made in another mode changes nothing and is not undone).
class ScopedComApartment {
 public:
  ScopedComApartment()
      : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ScopedComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ScopedComApartment(const ScopedComApartment&) = delete;
  ScopedComApartment& operator=(const ScopedComApartment&) = delete;

 private:
  HRESULT result_;
};

// A registry key closed when it goes out of scope.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;

  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool ShellOpen(const LaunchRequest& request) {
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  // SEE_MASK_NOASYNC: the start is complete when the call returns, as the program ends soon
  // after it (and COM with it).
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.hwnd = nullptr;
  info.lpVerb = "open";
  info.lpFile = request.file.c_str();
  info.lpParameters = request.parameters.empty() ? nullptr : request.parameters.c_str();
  info.lpDirectory = request.working_dir.empty() ? nullptr : request.working_dir.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExA(&info)) return false;
  // A document opened by a program already running, or through DDE, comes without a process.
  if (info.hProcess != nullptr) ::CloseHandle(info.hProcess);
  return true;
}

// The value of an environment variable; "" when it is not set.
std::string Environment(const char* name) {
  std::string value(MAX_PATH, '\0');
  for (;;) {
    const DWORD got =
        ::GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (got == 0) return "";
    if (got < value.size()) {
      value.resize(got);
      return value;
    }
    value.resize(got);  // the size asked for, the terminating zero included
  }
}

std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string InFolder(std::string folder, std::string_view name) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder.append(name);
}

// Whether the file is a DOS program; nullopt when it cannot be opened or read.
std::optional<bool> IsDosProgramFile(const std::string& path) {
  ScopedHandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;
  return IsDosProgram(
      [&file](std::uint32_t offset, std::size_t size) -> std::optional<std::string> {
        LARGE_INTEGER at;
        at.QuadPart = offset;
        if (!::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return std::nullopt;
        std::string bytes(size, '\0');
        std::size_t have = 0;
        while (have < size) {
          DWORD got = 0;
          if (!::ReadFile(file.get(), bytes.data() + have, static_cast<DWORD>(size - have), &got,
                          nullptr)) {
            return std::nullopt;
          }
          if (got == 0) break;
          have += got;
        }
        bytes.resize(have);
        return bytes;
      });
}

// DOSBox mounts a drive by its root; "" for a letter that names no drive.
std::string DriveRootOf(char letter) {
  const std::string root = std::string(1, letter) + ":\\";
  return ::GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR ? "" : root;
}

// The string value `value_name` (nullptr: the default value) of the key `subkey` under
// `root`, its variables expanded and its quotes taken off; "" when there is none.
std::string RegistryString(HKEY root, const std::string& subkey, const char* value_name) {
  ScopedKey key;
  if (::RegOpenKeyExA(root, subkey.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) {
    return "";
  }
  // REG_SZ, and REG_EXPAND_SZ expanded: RegGetValueA delivers both as REG_SZ.
  std::string value(MAX_PATH, '\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(value.size());
    const LSTATUS status =
        ::RegGetValueA(key.get(), nullptr, value_name, RRF_RT_REG_SZ, nullptr, value.data(), &size);
    if (status == ERROR_MORE_DATA && size > value.size()) {
      value.resize(size);
      continue;
    }
    if (status != ERROR_SUCCESS) return "";
    value.resize(size);
    break;
  }
  value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
  return Unquoted(value);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return ::lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// The Program Files folders, each once.
std::vector<std::string> ProgramFilesFolders() {
  std::vector<std::string> folders;
  for (const char* variable : kProgramFilesVariables) {
    const std::string folder = Environment(variable);
    if (folder.empty()) continue;
    bool seen = false;
    for (const std::string& other : folders) seen = seen || EqualNoCase(other, folder);
    if (!seen) folders.push_back(folder);
  }
  return folders;
}

// The programs named `program` in the folders matching `pattern` in `parent`.
void AddFromFolders(const std::string& parent, const char* pattern, const char* program,
                    std::vector<std::string>& folders) {
  WIN32_FIND_DATAA item;
  HANDLE search = ::FindFirstFileA(InFolder(parent, pattern).c_str(), &item);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    const std::string folder = InFolder(parent, item.cFileName);
    if (IsFile(InFolder(folder, program))) folders.push_back(folder);
  } while (::FindNextFileA(search, &item));
  ::FindClose(search);
}

// The DOSBox programs in one place, in the order they are tried (the program's path as its
// place gives it; a place without one adds nothing).
std::vector<std::string> FoundIn(const DosBoxPlace& place) {
  std::vector<std::string> found;
  auto add_if_file = [&found](const std::string& program) {
    if (!program.empty() && IsFile(program)) found.push_back(program);
  };
  switch (place.where) {
    case Where::kPath: {
      const std::string path = Environment("PATH");
      for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = Unquoted(path.substr(start, end - start));
        if (!folder.empty()) add_if_file(InFolder(folder, place.program));
        start = end + 1;
      }
      break;
    }
    case Where::kAppPaths:
      for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        add_if_file(RegistryString(root, std::string(kAppPathsKey) + place.program, nullptr));
      }
      break;
    case Where::kRegisteredFolder: {
      const std::string folder = RegistryString(HKEY_CURRENT_USER, place.base, place.name);
      if (!folder.empty()) add_if_file(InFolder(folder, place.program));
      break;
    }
    case Where::kUnderVariable: {
      const std::string parent = Environment(place.base);
      if (!parent.empty()) add_if_file(InFolder(InFolder(parent, place.name), place.program));
      break;
    }
    case Where::kProgramFiles: {
      std::vector<std::string> folders;
      for (const std::string& parent : ProgramFilesFolders()) {
        AddFromFolders(parent, place.name, place.program, folders);
      }
      SortNewestFirst(folders);
      for (const std::string& folder : folders) found.push_back(InFolder(folder, place.program));
      break;
    }
  }
  return found;
}

// The DOSBox programs on this computer, in the order they are tried, each once.
std::vector<std::string> DosBoxCandidates() {
  std::vector<std::string> candidates;
  for (const DosBoxPlace& place : kDosBoxPlaces) {
    for (std::string& program : FoundIn(place)) {
      bool seen = false;
      for (const std::string& other : candidates) seen = seen || EqualNoCase(other, program);
      if (!seen) candidates.push_back(std::move(program));
    }
  }
  return candidates;
}

// Starts `program` with `args` in `working_dir`, a normal window, and lets it run on its own.
// False when CreateProcessA fails.
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& working_dir) {
  std::string command_line = WindowsCommandLine(program, args);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE, nullptr,
                        working_dir.empty() ? nullptr : working_dir.c_str(), &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

}  // namespace

void SetShellOpenForTesting(ShellOpenAction action) { ShellOpenForTesting() = std::move(action); }

void SetWindowsKindForTesting(WindowsKind kind) { WindowsKindForTesting() = kind; }

LaunchResult LaunchOpen(const LaunchRequest& request) {
  const bool dos_program = IsDosProgramFile(request.file).value_or(false);
  if (!dos_program || !RunsNoDosPrograms()) {
    const ShellOpenAction& shell_open = ShellOpenForTesting();
    const ScopedComApartment com;
    if (shell_open ? shell_open(request) : ShellOpen(request)) return LaunchResult::kStarted;
    if (!dos_program) return LaunchResult::kFailed;
  }

  // A working folder that is not there would fail DOSBox too: no emulator is missing then.
  const DWORD dir_attributes = ::GetFileAttributesA(request.working_dir.c_str());
  if (!request.working_dir.empty() && (dir_attributes == INVALID_FILE_ATTRIBUTES ||
                                       (dir_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
    return LaunchResult::kFailed;
  }
  const std::optional<std::vector<std::string>> args = DosBoxArguments(request, DriveRootOf);
  if (!args) return LaunchResult::kFailed;
  for (const std::string& dosbox : DosBoxCandidates()) {
    if (StartDetached(dosbox, *args, request.working_dir)) return LaunchResult::kStarted;
  }
  return LaunchResult::kNoDosEmulator;
}

}  // namespace platform
