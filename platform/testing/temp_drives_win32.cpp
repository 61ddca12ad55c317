// Temporary drives for the tests of the Windows build, which run under Wine.
//
// Windows itself cannot point C: at an empty folder for a while; Wine can: its mount manager
// takes a request to define a drive letter as a host folder (the request Wine's own drive
// settings use), and file calls follow the new mapping at once. So here a drive is a folder
// in a temporary folder on a drive no test remaps (Wine's Z:, the host's root), and the
// letters are defined through the mount manager while the TempDrives lives; the destructor
// puts back what each letter was before. Outside Wine the constructor throws.
//
// "Host paths" here are Windows paths of those folders ("Z:\tmp\tabrivant-drives-...\drive_c"),
// written and read through the ANSI file calls, like the program's own names.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/host_names_win32.h"
#include "platform/files/scoped_handle_win32.h"
#include "platform/files/windows_path.h"
#include "platform/testing/temp_drives.h"

namespace platform::testing {
namespace {

using win32::ScopedHandle;

// Wine's mount manager: the device, and its requests to define and to look up a drive letter
// as a host folder.
constexpr wchar_t kMountManager[] = L"\\\\.\\MountPointManager";
constexpr DWORD kMountManagerType = 0x6D;  // 'm'
constexpr DWORD kDefineUnixDrive =
    CTL_CODE(kMountManagerType, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD kQueryUnixDrive =
    CTL_CODE(kMountManagerType, 33, METHOD_BUFFERED, FILE_READ_ACCESS);

// The request record (Wine 8), little-endian: size (4 bytes), drive type (4), file system
// type (4), volume serial (4), host device number (8), letter (2, a UTF-16 unit), offsets of
// the NUL-terminated host folder, device and label texts from the record's start (2 each; 0
// for none). The texts follow the record.
constexpr std::size_t kRecordSizeAt = 0;
constexpr std::size_t kRecordTypeAt = 4;
constexpr std::size_t kRecordLetterAt = 24;
constexpr std::size_t kRecordMountPointAt = 26;
constexpr std::size_t kRecordSize = 4 + 4 + 4 + 4 + 8 + 2 + 2 + 2 + 2;
static_assert(kRecordSize == 32);
static_assert(kRecordMountPointAt + 2 + 2 + 2 == kRecordSize);

void Put16(std::vector<char>& record, std::size_t at, std::uint16_t value) {
  record[at] = static_cast<char>(value & 0xFF);
  record[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::vector<char>& record, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) record[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t Get16(const std::vector<char>& record, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(record[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(record[at + 1])) << 8;
}

std::uint32_t Get32(const std::vector<char>& record, std::size_t at) {
  return Get16(record, at) | Get16(record, at + 2) << 16;
}

char Lower(char letter) {
  if (letter >= 'A' && letter <= 'Z') return static_cast<char>(letter - 'A' + 'a');
  if (letter >= 'a' && letter <= 'z') return letter;
  throw std::runtime_error(std::string("not a drive letter: ") + letter);
}

char Upper(char letter) { return static_cast<char>(Lower(letter) - 'a' + 'A'); }

// Wine's own functions between Windows paths and host paths (exported by its kernel32).
using UnixNameFn = char*(__cdecl*)(const wchar_t*);
using DosNameFn = wchar_t*(__cdecl*)(const char*);

template <typename Fn>
Fn WineFunction(const char* name) {
  HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(kernel, name)));
}

bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring Widen(const std::string& text) {
  const int length =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const wchar_t* wide) {
  const int length = ::WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return "";
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(length - 1));
  return text;
}

// The host (Unix) path of a Windows path, also for a path whose last names do not exist.
std::string UnixPathOf(const std::string& windows_path) {
  static const auto to_unix = WineFunction<UnixNameFn>("wine_get_unix_file_name");
  if (to_unix == nullptr) throw std::runtime_error("Wine's wine_get_unix_file_name is missing");
  std::string path = windows_path;
  std::string missing;
  while (true) {
    char* unix_name = to_unix(Widen(path).c_str());
    if (unix_name != nullptr) {
      std::string result(unix_name);
      ::HeapFree(::GetProcessHeap(), 0, unix_name);
      return result + missing;
    }
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut < 3) {
      throw std::runtime_error("no host path for " + windows_path);
    }
    missing = "/" + path.substr(cut + 1) + missing;
    path.resize(cut);
  }
}

// The temporary folder of the host ($TMPDIR, else /tmp) as a Windows path: GetTempPath lies on
// C:, which the tests take over.
std::string HostTempFolder() {
  static const auto to_dos = WineFunction<DosNameFn>("wine_get_dos_file_name");
  if (to_dos == nullptr) throw std::runtime_error("Wine's wine_get_dos_file_name is missing");
  char unix_tmp[MAX_PATH] = "/tmp";
  const DWORD length = ::GetEnvironmentVariableA("TMPDIR", unix_tmp, sizeof unix_tmp);
  if (length == 0 || length >= sizeof unix_tmp) std::snprintf(unix_tmp, sizeof unix_tmp, "/tmp");
  wchar_t* dos = to_dos(unix_tmp);
  if (dos == nullptr) throw std::runtime_error(std::string("no Windows path for ") + unix_tmp);
  std::string result = Narrow(dos);
  ::HeapFree(::GetProcessHeap(), 0, dos);
  return result;
}

// A drive letter as the mount manager has it: its host folder and drive type.
struct Mapping {
  std::string unix_path;
  std::uint32_t type = DRIVE_FIXED;
};

class MountManager {
 public:
  MountManager()
      : handle_(::CreateFileW(kMountManager, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {
    if (!handle_.valid()) throw std::runtime_error("cannot open Wine's mount manager");
  }

  // What `letter` is now, or nullopt when it is not defined.
  std::optional<Mapping> Query(char letter) const {
    std::vector<char> record(kRecordSize, '\0');
    Put32(record, kRecordSizeAt, kRecordSize);
    Put16(record, kRecordLetterAt, static_cast<std::uint16_t>(Lower(letter)));
    std::vector<char> answer(4096, '\0');
    DWORD got = 0;
    if (!::DeviceIoControl(handle_.get(), kQueryUnixDrive, record.data(),
                           static_cast<DWORD>(record.size()), answer.data(),
                           static_cast<DWORD>(answer.size()), &got, nullptr) ||
        got < kRecordSize) {
      return std::nullopt;
    }
    answer.resize(got);
    Mapping mapping;
    mapping.type = Get32(answer, kRecordTypeAt);
    const std::size_t at = Get16(answer, kRecordMountPointAt);
    if (at == 0 || at >= answer.size()) return std::nullopt;
    mapping.unix_path = std::string(answer.data() + at);
    return mapping;
  }

  // Defines `letter` as the host folder of `mapping`, or removes it for nullopt.
  void Define(char letter, const std::optional<Mapping>& mapping) const {
    std::vector<char> record(kRecordSize, '\0');
    Put16(record, kRecordLetterAt, static_cast<std::uint16_t>(Lower(letter)));
    if (mapping.has_value()) {
      Put32(record, kRecordTypeAt, mapping->type);
      Put16(record, kRecordMountPointAt, static_cast<std::uint16_t>(record.size()));
      record.insert(record.end(), mapping->unix_path.begin(), mapping->unix_path.end());
      record.push_back('\0');
    }
    Put32(record, kRecordSizeAt, static_cast<std::uint32_t>(record.size()));
    DWORD got = 0;
    if (!::DeviceIoControl(handle_.get(), kDefineUnixDrive, record.data(),
                           static_cast<DWORD>(record.size()), nullptr, 0, &got, nullptr)) {
      throw std::runtime_error(std::string("cannot define drive ") + Upper(letter) + ":");
    }
  }

 private:
  ScopedHandle handle_;
};

MountManager& Mounts() {
  static MountManager instance;
  return instance;
}

// Forgets the drive's current folder ("=X:"), so that it starts at the root.
void ForgetDriveDir(char letter) {
  const char variable[] = {'=', Upper(letter), ':', '\0'};
  ::SetEnvironmentVariableA(variable, nullptr);
}

bool IsFolder(const std::string& path) {
  const DWORD attr = ::GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Makes `path` and the folders on the way; throws when it cannot.
void MakeFolders(const std::string& path) {
  if (path.empty() || IsFolder(path)) return;
  const std::size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos && cut > 2) MakeFolders(path.substr(0, cut));
  if (!::CreateDirectoryA(path.c_str(), nullptr) && !IsFolder(path)) {
    throw std::runtime_error("cannot make the folder " + path);
  }
}

// Removes `path` and everything in it, read-only files and folders included.
void RemoveTree(const std::string& path) {
  const DWORD attr = ::GetFileAttributesA(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return;
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((attr & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::DeleteFileA(path.c_str());
    return;
  }
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA((path + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      if (name != "." && name != "..") RemoveTree(path + "\\" + name);
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
  }
  ::RemoveDirectoryA(path.c_str());
}

// A fresh folder in the host's temporary folder `base`.
std::string MakeTempRoot(const std::string& base) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = base + (base.ends_with('\\') ? "" : "\\") + "tabrivant-drives-" +
                                  std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(++counter);
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) return candidate;
  }
  throw std::runtime_error("cannot make a temporary folder in " + base);
}

std::string CurrentDir() {
  char buffer[MAX_PATH + 1];
  const DWORD length = ::GetCurrentDirectoryA(sizeof buffer, buffer);
  return length == 0 || length > MAX_PATH ? std::string() : std::string(buffer, length);
}

// What a TempDrives keeps besides its folder, beside the object so that the header shared
// with the POSIX implementation stays as it is.
struct State {
  std::map<char, std::string> folders;           // letter to the host folder it is mapped to
  std::map<char, std::optional<Mapping>> saved;  // what each changed letter was before
  std::string current_dir;                       // the process's current folder before
  std::string temp_folder;                       // the host's temporary folder, root()'s parent
};

std::map<const TempDrives*, State>& States() {
  static std::map<const TempDrives*, State> states;
  return states;
}

// Remembers what `letter` is before the first change.
void SaveLetter(State& state, char lower) {
  if (!state.saved.contains(lower)) state.saved[lower] = Mounts().Query(lower);
}

// Puts back every letter and the current folder as they were before `drives`, and removes
// its folder `root`.
void Release(const TempDrives* drives, const std::string& root) {
  const State state = std::move(States()[drives]);
  States().erase(drives);
  // Off the temporary drives first: Windows cannot remove a folder that is current.
  ::SetCurrentDirectoryA(state.temp_folder.c_str());
  for (const auto& [letter, mapping] : state.saved) {
    try {
      Mounts().Define(letter, mapping);
    } catch (const std::exception&) {
      // Nothing more can be done here: the next test maps its own drives.
    }
    ForgetDriveDir(letter);
  }
  if (!state.current_dir.empty()) ::SetCurrentDirectoryA(state.current_dir.c_str());
  RemoveTree(root);
}

}  // namespace

TempDrives::TempDrives(std::string_view letters) {
  if (!UnderWine()) {
    throw std::runtime_error("temporary drives need Wine's mount manager: run the tests in Wine");
  }
  (void)Mounts();
  State& state = States()[this];
  state.temp_folder = HostTempFolder();
  state.current_dir = CurrentDir();
  root_ = MakeTempRoot(state.temp_folder);
  // The process's current folder moves off every drive the test may remap.
  ::SetCurrentDirectoryA(root_.c_str());
  try {
    for (char letter : letters) AddDrive(letter);
  } catch (...) {
    Release(this, root_);
    throw;
  }
  if (!DriveFolder('c').empty()) NativeFiles().SetCurrentDir("C:\\");
}

TempDrives::~TempDrives() { Release(this, root_); }

std::string TempDrives::AddDrive(char letter) {
  const std::string folder = root_ + "\\drive_" + Lower(letter);
  RemoveTree(folder);
  MakeFolders(folder);
  MapDrive(letter, folder);
  return folder;
}

void TempDrives::MapDrive(char letter, const std::string& host_folder) {
  const char lower = Lower(letter);
  State& state = States()[this];
  SaveLetter(state, lower);
  Mounts().Define(lower, Mapping{UnixPathOf(host_folder), DRIVE_FIXED});
  state.folders[lower] = host_folder;
  ForgetDriveDir(lower);
}

void TempDrives::RemoveDrive(char letter) {
  const char lower = Lower(letter);
  State& state = States()[this];
  SaveLetter(state, lower);
  Mounts().Define(lower, std::nullopt);
  state.folders.erase(lower);
  ForgetDriveDir(lower);
}

std::string TempDrives::DriveFolder(char letter) const {
  const auto state = States().find(this);
  if (state == States().end()) return "";
  const auto it = state->second.folders.find(Lower(letter));
  return it == state->second.folders.end() ? "" : it->second;
}

std::string TempDrives::HostPath(std::string_view windows_path) const {
  const std::optional<WindowsPath> path = ParseWindowsPath(windows_path, 'C', [](char drive) {
    return std::string{drive, ':', '\\'};
  });
  if (!path.has_value()) throw std::runtime_error("not a path: " + std::string(windows_path));
  std::string host = DriveFolder(path->drive);
  if (host.empty()) {
    throw std::runtime_error(std::string("no drive ") + path->drive + ": in " + root_);
  }
  for (const std::string& part : path->parts) host += "\\" + part;
  return host;
}

void TempDrives::WriteFile(std::string_view windows_path, std::string_view bytes) const {
  WriteHostFile(HostPath(windows_path), bytes);
}

std::optional<std::string> TempDrives::ReadFile(std::string_view windows_path) const {
  return ReadHostFile(HostPath(windows_path));
}

void TempDrives::MakeDir(std::string_view windows_path) const {
  MakeFolders(HostPath(windows_path));
}

void TempDrives::WriteHostFile(const std::string& host_path, std::string_view bytes) {
  const std::size_t cut = host_path.find_last_of("\\/");
  if (cut != std::string::npos && cut > 2) MakeFolders(host_path.substr(0, cut));
  // A read-only file is written all the same and stays read-only, as the POSIX drives' owner
  // writes it: the test set it up so.
  const DWORD attr = ::GetFileAttributesA(host_path.c_str());
  const bool read_only = attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) ::SetFileAttributesA(host_path.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
  struct Restore {
    const std::string& path;
    DWORD attr;
    bool active;
    ~Restore() {
      if (active) ::SetFileAttributesA(path.c_str(), attr);
    }
  } restore{host_path, attr, read_only};
  const ScopedHandle file(::CreateFileA(host_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD put = 0;
  if (!file.valid() ||
      !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
      put != bytes.size()) {
    throw std::runtime_error("cannot write " + host_path);
  }
}

void TempDrives::WriteUtf8HostFile(const std::string& host_dir, std::string_view utf8_path,
                                   std::string_view bytes) {
  std::wstring path = win32::WideOfUtf8(host_dir);
  for (std::size_t at = 0; at <= utf8_path.size();) {
    const std::size_t cut = std::min(utf8_path.find_first_of("\\/", at), utf8_path.size());
    path += L'\\';
    path += win32::WideOfUtf8(utf8_path.substr(at, cut - at));
    if (cut == utf8_path.size()) break;
    ::CreateDirectoryW(path.c_str(), nullptr);  // an existing folder is fine
    at = cut + 1;
  }
  const ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD put = 0;
  if (!file.valid() ||
      !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
      put != bytes.size()) {
    throw std::runtime_error("cannot write " + host_dir + "\\" + std::string(utf8_path));
  }
}

std::optional<std::string> TempDrives::ReadHostFile(const std::string& host_path) {
  const DWORD attr = ::GetFileAttributesA(host_path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  const ScopedHandle file(::CreateFileA(host_path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

bool TempDrives::MakeLink(std::string_view windows_path, const std::string& host_target) const {
  const std::string link = HostPath(windows_path);
  const DWORD target_attr = ::GetFileAttributesA(host_target.c_str());
  const bool folder =
      target_attr != INVALID_FILE_ATTRIBUTES && (target_attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
  constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | kAllowUnprivileged;
  if (!::CreateSymbolicLinkA(link.c_str(), host_target.c_str(), flags)) return false;
  // A host that makes the link but keeps no reparse point (it reads as its target) keeps no
  // links for these tests.
  const DWORD attr = ::GetFileAttributesA(link.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  if (folder) {
    ::RemoveDirectoryA(link.c_str());
  } else {
    ::DeleteFileA(link.c_str());
  }
  return false;
}

TempDrives::AsUser TempDrives::RunAsOrdinaryUser(const std::function<bool()>& body) const {
  return body() ? AsUser::kPassed : AsUser::kFailed;
}

}  // namespace platform::testing
