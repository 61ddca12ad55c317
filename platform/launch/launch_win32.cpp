// Win32 backend of the shell's "open" action (platform/launch/launch.h).
//
// Implemented:
//  - Every call at the host boundary takes UTF-16 ("W") paths. The file and working folder,
//    in the program's single-byte spelling (short names and aliases included), are turned into
//    host paths as the file services turn them (platform/files/host_names_win32.h); the places
//    of DOSBox are read and searched as host paths, never in the program's spelling.
//  - ShellExecuteExW with the verb "open", the working folder, the parameters (none when
//    empty), no owner window and SW_SHOWNORMAL, COM initialised on the thread around it
//    (apartment-threaded, as ShellExecuteEx asks of its callers). The shell's own error boxes
//    are suppressed (SEE_MASK_FLAG_NO_UI), and the call returns once the start is complete
//    (SEE_MASK_NOASYNC), as the caller ends soon after. The new process's handle is asked for only
//    to be closed at once: nothing waits for the program or watches it.
//  - A DOS program ("MZ" without a PE header) runs in DOSBox with the command line of
//    platform/launch/dos_emulator.h: the user's [autoexec] skipped, the drive roots mounted
//    under their own letters, the working folder made current, the program run there. A
//    working folder whose host path the code page cannot spell is mounted itself as its
//    drive's root: inside a drive DOSBox knows neither the volume's short names nor the
//    program's aliases. It is mounted by the volume's short path where there is one the code
//    page spells (DOSBox 0.74 reads its command line in the code page), else by its long path.
//    The command line goes to DOSBox in UTF-16. On 64-bit Windows, which runs no DOS program,
//    it goes to DOSBox straight away: the shell could not start it and may show a window of
//    its own saying so. On 32-bit Windows the shell is asked first.
//  - DOSBox is looked for in the places of kDosBoxPlaces below, in that order: the programs
//    dosbox.exe (DOSBox, DOSBox Staging) and dosbox-x.exe (DOSBox-X) on PATH and under App
//    Paths, then where today's builds install themselves, then Program Files. The first
//    program found that starts is used: CreateProcessW with the working folder and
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

#include "platform/files/host_names_win32.h"
#include "platform/files/scoped_handle_win32.h"
#include "platform/launch/dos_emulator.h"
#include "platform/launch/launch.h"
#include "platform/launch/shell_open_hook.h"

namespace platform {
namespace {

using win32::Names;
using win32::ScopedHandle;
using win32::Utf8Of;
using win32::WideOf;
using win32::WideOfUtf8;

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
  const wchar_t* program;
  const wchar_t* base;
  const wchar_t* name;
};

// The places where DOSBox is looked for, in this order; the first program found that starts
// is used. A place without the program, or without its variable or registry value, is passed.
constexpr DosBoxPlace kDosBoxPlaces[] = {
    // Where the user has made a program known by its name.
    {Where::kPath, L"dosbox.exe", nullptr, nullptr},
    {Where::kPath, L"dosbox-x.exe", nullptr, nullptr},
    {Where::kAppPaths, L"dosbox.exe", nullptr, nullptr},
    {Where::kAppPaths, L"dosbox-x.exe", nullptr, nullptr},
    // DOSBox Staging installs per user; its installer keeps its folder in the value "Path".
    {Where::kRegisteredFolder, L"dosbox.exe", L"Software\\dosbox-staging", L"Path"},
    {Where::kUnderVariable, L"dosbox.exe", L"LOCALAPPDATA", L"Programs\\DOSBox Staging"},
    // DOSBox-X installs at the root of the system drive unless told otherwise.
    {Where::kUnderVariable, L"dosbox-x.exe", L"SystemDrive", L"DOSBox-X"},
    // DOSBox ("DOSBox-0.74-3"), and any build installed for all users.
    {Where::kProgramFiles, L"dosbox.exe", nullptr, L"DOSBox*"},
    {Where::kProgramFiles, L"dosbox-x.exe", nullptr, L"DOSBox-X*"},
};

constexpr wchar_t kAppPathsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// The Program Files folders: on 64-bit Windows the first and the last name the same one.
constexpr const wchar_t* kProgramFilesVariables[] = {L"ProgramFiles", L"ProgramFiles(x86)",
                                                     L"ProgramW6432"};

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

// The host path of the program's `path` (relative or full): its aliases replaced by the names
// they stand for. "" stays "".
std::wstring HostPathOf(const std::string& path) {
  return path.empty() ? std::wstring() : Names().HostPath(path);
}

bool ShellOpen(const LaunchRequest& request) {
  const std::wstring file = HostPathOf(request.file);
  const std::wstring parameters = WideOf(request.parameters);
  const std::wstring working_dir = HostPathOf(request.working_dir);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // SEE_MASK_NOASYNC: the start is complete when the call returns, as the program ends soon
  // after it (and COM with it).
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.hwnd = nullptr;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = working_dir.empty() ? nullptr : working_dir.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return false;
  // A document opened by a program already running, or through DDE, comes without a process.
  if (info.hProcess != nullptr) ::CloseHandle(info.hProcess);
  return true;
}

// The value of an environment variable; "" when it is not set.
std::wstring Environment(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got =
        ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (got == 0) return L"";
    if (got < value.size()) {
      value.resize(got);
      return value;
    }
    value.resize(got);  // the size asked for, the terminating zero included
  }
}

std::wstring Unquoted(std::wstring text) {
  if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring InFolder(std::wstring folder, std::wstring_view name) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder.append(name);
}

// Whether the file is a DOS program; nullopt when it cannot be opened or read.
std::optional<bool> IsDosProgramFile(const std::wstring& path) {
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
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
  return ::GetDriveTypeW(WideOf(root).c_str()) == DRIVE_NO_ROOT_DIR ? "" : root;
}

// The string value `value_name` (nullptr: the default value) of the key `subkey` under
// `root`, its variables expanded and its quotes taken off; "" when there is none.
std::wstring RegistryString(HKEY root, const std::wstring& subkey, const wchar_t* value_name) {
  ScopedKey key;
  if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) {
    return L"";
  }
  // REG_SZ, and REG_EXPAND_SZ expanded: RegGetValueW delivers both as REG_SZ. Its sizes are
  // in bytes.
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LSTATUS status =
        ::RegGetValueW(key.get(), nullptr, value_name, RRF_RT_REG_SZ, nullptr, value.data(), &size);
    if (status == ERROR_MORE_DATA && size > value.size() * sizeof(wchar_t)) {
      value.resize((size + sizeof(wchar_t) - 1) / sizeof(wchar_t));
      continue;
    }
    if (status != ERROR_SUCCESS) return L"";
    value.resize(size / sizeof(wchar_t));
    break;
  }
  value.resize(value.find(L'\0') == std::wstring::npos ? value.size() : value.find(L'\0'));
  return Unquoted(value);
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  return ::lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// The Program Files folders, each once.
std::vector<std::wstring> ProgramFilesFolders() {
  std::vector<std::wstring> folders;
  for (const wchar_t* variable : kProgramFilesVariables) {
    const std::wstring folder = Environment(variable);
    if (folder.empty()) continue;
    bool seen = false;
    for (const std::wstring& other : folders) seen = seen || EqualNoCase(other, folder);
    if (!seen) folders.push_back(folder);
  }
  return folders;
}

// The programs named `program` in the folders matching `pattern` in `parent`, each folder in
// UTF-8 (as SortNewestFirst takes it).
void AddFromFolders(const std::wstring& parent, const wchar_t* pattern, const wchar_t* program,
                    std::vector<std::string>& folders) {
  WIN32_FIND_DATAW item;
  HANDLE search = ::FindFirstFileW(InFolder(parent, pattern).c_str(), &item);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    const std::wstring folder = InFolder(parent, item.cFileName);
    if (IsFile(InFolder(folder, program))) folders.push_back(Utf8Of(folder));
  } while (::FindNextFileW(search, &item));
  ::FindClose(search);
}

// The DOSBox programs in one place, in the order they are tried (the program's host path as
// its place gives it; a place without one adds nothing).
std::vector<std::wstring> FoundIn(const DosBoxPlace& place) {
  std::vector<std::wstring> found;
  auto add_if_file = [&found](const std::wstring& program) {
    if (!program.empty() && IsFile(program)) found.push_back(program);
  };
  switch (place.where) {
    case Where::kPath: {
      const std::wstring path = Environment(L"PATH");
      for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring folder = Unquoted(path.substr(start, end - start));
        if (!folder.empty()) add_if_file(InFolder(folder, place.program));
        start = end + 1;
      }
      break;
    }
    case Where::kAppPaths:
      for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        add_if_file(RegistryString(root, std::wstring(kAppPathsKey) + place.program, nullptr));
      }
      break;
    case Where::kRegisteredFolder: {
      const std::wstring folder = RegistryString(HKEY_CURRENT_USER, place.base, place.name);
      if (!folder.empty()) add_if_file(InFolder(folder, place.program));
      break;
    }
    case Where::kUnderVariable: {
      const std::wstring parent = Environment(place.base);
      if (!parent.empty()) add_if_file(InFolder(InFolder(parent, place.name), place.program));
      break;
    }
    case Where::kProgramFiles: {
      std::vector<std::string> folders;
      for (const std::wstring& parent : ProgramFilesFolders()) {
        AddFromFolders(parent, place.name, place.program, folders);
      }
      SortNewestFirst(folders);
      for (const std::string& folder : folders) {
        found.push_back(InFolder(WideOfUtf8(folder), place.program));
      }
      break;
    }
  }
  return found;
}

// The DOSBox programs on this computer, in the order they are tried, each once.
std::vector<std::wstring> DosBoxCandidates() {
  std::vector<std::wstring> candidates;
  for (const DosBoxPlace& place : kDosBoxPlaces) {
    for (std::wstring& program : FoundIn(place)) {
      bool seen = false;
      for (const std::wstring& other : candidates) seen = seen || EqualNoCase(other, program);
      if (!seen) candidates.push_back(std::move(program));
    }
  }
  return candidates;
}

// What GetLongPathNameW or GetShortPathNameW (`convert`) makes of host path `path`; `path`
// itself when it cannot be had.
std::wstring ConvertedPath(DWORD(WINAPI* convert)(LPCWSTR, LPWSTR, DWORD),
                           const std::wstring& path) {
  std::wstring converted(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        convert(path.c_str(), converted.data(), static_cast<DWORD>(converted.size()));
    if (length == 0) return path;
    if (length < converted.size()) {
      converted.resize(length);
      return converted;
    }
    converted.resize(length);  // the room asked for, the terminating zero included
  }
}

// The long form of host path `path` (no short names); `path` itself when it cannot be had.
std::wstring LongPathOf(const std::wstring& path) {
  return ConvertedPath(&::GetLongPathNameW, path);
}

// The spelling of host folder `host_dir` that DOSBox mounts: the volume's short path when it
// has one the ANSI code page spells, as DOSBox 0.74 reads its command line in that code page
// and every build opens a short path; else the long path, which the builds that read their
// command line in UTF-16 (DOSBox Staging, DOSBox-X) take as it is.
std::wstring MountPathOf(const std::wstring& host_dir) {
  if (!win32::ShortNamesUsed()) return host_dir;
  const std::wstring short_path = ConvertedPath(&::GetShortPathNameW, host_dir);
  return win32::ExactAnsi(short_path).has_value() ? short_path : host_dir;
}

// The DOSBox arguments that run `request` (platform/launch/dos_emulator.h), spelled in UTF-8.
// Inside a mounted drive DOSBox finds a folder by the names its host listing gives, never by
// the volume's short names or the program's aliases: a working folder whose host path the code
// page cannot spell, holding the file, is mounted itself as its drive's root (MountPathOf).
std::optional<std::vector<std::string>> DosBoxArgumentsFor(const LaunchRequest& request,
                                                           const std::wstring& working_dir) {
  const auto utf8 = [](const std::string& text) { return Utf8Of(WideOf(text)); };
  const std::wstring host_dir = LongPathOf(working_dir);
  const std::size_t slash = request.file.find_last_of('\\');
  std::string dir = request.working_dir;
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  if (!win32::ExactAnsi(host_dir).has_value() && request.working_dir.size() >= 2 &&
      slash != std::string::npos &&
      EqualNoCase(WideOf(request.file.substr(0, slash)), WideOf(dir))) {
    const std::string root = request.working_dir.substr(0, 2) + "\\";
    const LaunchRequest inside{root + utf8(request.file.substr(slash + 1)), root,
                               utf8(request.parameters)};
    const std::string mount = Utf8Of(MountPathOf(host_dir));
    return DosBoxArguments(inside, [&mount](char) { return mount; });
  }
  const LaunchRequest spelled{utf8(request.file), utf8(request.working_dir),
                              utf8(request.parameters)};
  return DosBoxArguments(spelled, DriveRootOf);
}

// Starts `program` with `args` (in UTF-8) in `working_dir`, a normal window, and lets it run on
// its own. False when CreateProcessW fails.
bool StartDetached(const std::wstring& program, const std::vector<std::string>& args,
                   const std::wstring& working_dir) {
  std::wstring command_line = WideOfUtf8(WindowsCommandLine(Utf8Of(program), args));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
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
  const bool dos_program = IsDosProgramFile(HostPathOf(request.file)).value_or(false);
  if (!dos_program || !RunsNoDosPrograms()) {
    const ShellOpenAction& shell_open = ShellOpenForTesting();
    const ScopedComApartment com;
    if (shell_open ? shell_open(request) : ShellOpen(request)) return LaunchResult::kStarted;
    if (!dos_program) return LaunchResult::kFailed;
  }

  // A working folder that is not there would fail DOSBox too: no emulator is missing then.
  const std::wstring working_dir = HostPathOf(request.working_dir);
  if (!request.working_dir.empty() && !IsFolder(working_dir)) return LaunchResult::kFailed;
  const std::optional<std::vector<std::string>> args = DosBoxArgumentsFor(request, working_dir);
  if (!args) return LaunchResult::kFailed;
  for (const std::wstring& dosbox : DosBoxCandidates()) {
    if (StartDetached(dosbox, *args, working_dir)) return LaunchResult::kStarted;
  }
  return LaunchResult::kNoDosEmulator;
}

}  // namespace platform
