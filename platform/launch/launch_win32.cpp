// Win32 backend of the shell's "open" action (platform/launch/launch.h).
//
// Implemented:
//  - ShellExecuteExA with the verb "open", the working folder, the parameters (none when
//    empty), no owner window and SW_SHOWNORMAL. The shell's own error boxes are suppressed
//    (SEE_MASK_FLAG_NO_UI). The new process's handle is asked for only to be closed at once:
//    nothing waits for the program or watches it.
//  - When the shell cannot start the file and it is a DOS program ("MZ" without a PE header;
//    64-bit Windows runs none), DOSBox runs it with the command line of
//    platform/launch/dos_emulator.h: the drive roots mounted under their own letters, the
//    working folder made current, the program run there. DOSBox is looked for, in this order:
//    dosbox.exe in the folders of PATH; the default value of the App Paths key for dosbox.exe,
//    per user (HKCU) then per machine (HKLM); dosbox.exe in folders named DOSBox* in the
//    Program Files folders named by the variables ProgramFiles, ProgramFiles(x86) and
//    ProgramW6432, newest version first. The first that starts is used: CreateProcessA with
//    the working folder and SW_SHOWNORMAL, its handles closed at once.
//  - A test seam: the shell's open action can be replaced (platform/launch/shell_open_hook.h).
// Left out: a Windows program, or any other file, that the shell cannot start is never handed
// to DOSBox.
//
// Returns kStarted when the shell or DOSBox started the program, kNoDosEmulator when a DOS
// program found no DOSBox that would start, kFailed otherwise, without a word in every case.
#include <windows.h>
// shellapi.h needs the types of windows.h first.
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

constexpr char kDosBoxProgram[] = "dosbox.exe";
constexpr char kDosBoxAppPaths[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\dosbox.exe";
constexpr const char* kProgramFilesVariables[] = {"ProgramFiles", "ProgramFiles(x86)",
                                                  "ProgramW6432"};

ShellOpenAction& ShellOpenForTesting() {
  static ShellOpenAction action;
  return action;
}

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
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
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

// The default value of the App Paths key for DOSBox under `root`, its variables expanded and
// its quotes taken off; "" when there is none.
std::string AppPath(HKEY root) {
  ScopedKey key;
  if (::RegOpenKeyExA(root, kDosBoxAppPaths, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) {
    return "";
  }
  // REG_SZ, and REG_EXPAND_SZ expanded: RegGetValueA delivers both as REG_SZ.
  std::string value(MAX_PATH, '\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(value.size());
    const LSTATUS status =
        ::RegGetValueA(key.get(), nullptr, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size);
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

// The DOSBox programs on this computer, in the order they are tried.
std::vector<std::string> DosBoxCandidates() {
  std::vector<std::string> found;

  const std::string path = Environment("PATH");
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    const std::string folder = Unquoted(path.substr(start, end - start));
    if (!folder.empty() && IsFile(InFolder(folder, kDosBoxProgram))) {
      found.push_back(InFolder(folder, kDosBoxProgram));
    }
    start = end + 1;
  }

  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    const std::string program = AppPath(root);
    if (!program.empty() && IsFile(program)) found.push_back(program);
  }

  // The Program Files folders, each once (on 64-bit Windows two variables name the same one).
  std::vector<std::string> program_files;
  for (const char* variable : kProgramFilesVariables) {
    const std::string folder = Environment(variable);
    if (folder.empty()) continue;
    bool seen = false;
    for (const std::string& other : program_files) seen = seen || EqualNoCase(other, folder);
    if (!seen) program_files.push_back(folder);
  }
  std::vector<std::string> installed;
  for (const std::string& folder : program_files) {
    WIN32_FIND_DATAA item;
    HANDLE search = ::FindFirstFileA(InFolder(folder, "DOSBox*").c_str(), &item);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      if ((item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
      const std::string program = InFolder(InFolder(folder, item.cFileName), kDosBoxProgram);
      if (IsFile(program)) installed.push_back(InFolder(folder, item.cFileName));
    } while (::FindNextFileA(search, &item));
    ::FindClose(search);
  }
  SortNewestFirst(installed);
  for (const std::string& folder : installed) found.push_back(InFolder(folder, kDosBoxProgram));
  return found;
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

LaunchResult LaunchOpen(const LaunchRequest& request) {
  const ShellOpenAction& shell_open = ShellOpenForTesting();
  if (shell_open ? shell_open(request) : ShellOpen(request)) return LaunchResult::kStarted;

  if (!IsDosProgramFile(request.file).value_or(false)) return LaunchResult::kFailed;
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
