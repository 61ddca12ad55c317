#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/host_names_win32.h"
#include "platform/files/host_path.h"
#include "platform/files/scoped_handle_win32.h"

namespace platform {
namespace {

// The full path of the host path `host`, without a trailing separator ("C:\" stays a root);
// "" when it cannot be made full.
std::wstring FullFolderPath(const std::wstring& host) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(host.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return L"";
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the room asked for, the terminating zero included
  }
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return full;
}

// Makes the folder `full` and every missing folder above it. The error of the last folder that
// could not be made, or ERROR_SUCCESS.
DWORD MakeFolders(const std::wstring& full) {
  DWORD error = ERROR_SUCCESS;
  // Every separator after the drive's root ends a folder on the way to `full`, made in turn
  // (those of a share's server and name fail, and are passed over).
  for (std::size_t end = full.find_first_of(L"\\/", 3);;
       end = full.find_first_of(L"\\/", end + 1)) {
    const std::wstring folder = full.substr(0, end);
    if (::CreateDirectoryW(folder.c_str(), nullptr) == FALSE) {
      const DWORD failed = ::GetLastError();
      if (failed != ERROR_ALREADY_EXISTS) error = failed;
    }
    if (end == std::wstring::npos) break;
  }
  return error;
}

}  // namespace

std::string CommandLinePath(const std::string& name) {
  if (name.empty()) return "";
  const std::wstring full = FullFolderPath(win32::Names().HostPath(name));
  return full.empty() ? "" : win32::Names().ProgramPathOf(full);
}

std::string ChosenPath(const std::string& utf8_path) {
  if (utf8_path.empty()) return "";
  const std::wstring full = FullFolderPath(win32::WideOfUtf8(utf8_path));
  return full.empty() ? "" : win32::Names().ProgramPathOf(full);
}

std::vector<std::string> CommandLineArguments(int, char**) {
  return win32::ArgumentsOf(::GetCommandLineW());
}

std::string CommandLineFolder(const std::string& name, MissingFolder missing, std::string& why) {
  const std::wstring full = name.empty() ? L"" : FullFolderPath(win32::ArgumentHostPath(name));
  if (full.empty()) {
    why = "cannot name the folder " + name;
    return "";
  }
  DWORD attributes = ::GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD absent = ::GetLastError();
    if (absent != ERROR_FILE_NOT_FOUND && absent != ERROR_PATH_NOT_FOUND) {
      why = "cannot make the folder " + name + ": " + win32::ErrorText(absent);
      return "";
    }
    if (missing == MissingFolder::kRefuse) {
      why = "no such folder " + name;
      return "";
    }
    const DWORD error = MakeFolders(full);
    attributes = ::GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      why = "cannot make the folder " + name + ": " +
            win32::ErrorText(error != ERROR_SUCCESS ? error : ::GetLastError());
      return "";
    }
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    why = name + " is not a folder";
    return "";
  }
  std::string spelled = win32::Names().ProgramPathOf(full);
  if (spelled.empty()) why = "cannot name the folder " + name;
  return spelled;
}

std::string HostFileIn(const std::string& folder, const std::string& file_name) {
  const char last = folder.empty() ? ':' : folder.back();
  return folder + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + file_name;
}

std::FILE* AppendToCommandLineFile(const std::string& name) {
  return ::_wfopen(win32::ArgumentHostPath(name).c_str(), L"a");
}

std::optional<CommandLineFile> ReadCommandLineFile(const std::string& name, std::string& why) {
  const win32::ScopedHandle file(::CreateFileW(win32::ArgumentHostPath(name).c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) {
    const DWORD error = ::GetLastError();
    // A folder opens only with backup semantics: refused, it says "Access is denied".
    const DWORD attributes = ::GetFileAttributesW(win32::ArgumentHostPath(name).c_str());
    why = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
              ? "it is a folder"
              : win32::ErrorText(error);
    return std::nullopt;
  }
  CommandLineFile read;
  // FILETIME counts 100 ns steps from 1601; time_t seconds from 1970.
  constexpr std::uint64_t kStepsPerSecond = 10'000'000;
  constexpr std::uint64_t kStepsBefore1970 = 116'444'736'000'000'000;
  const std::uint64_t steps =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime;
  if (steps >= kStepsBefore1970) {
    read.written = static_cast<std::time_t>((steps - kStepsBefore1970) / kStepsPerSecond);
  }
  read.bytes.resize((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  std::size_t done = 0;
  while (done < read.bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(read.bytes.size() - done, 1 << 20));
    DWORD got = 0;
    if (!::ReadFile(file.get(), read.bytes.data() + done, want, &got, nullptr)) {
      why = win32::ErrorText(::GetLastError());
      return std::nullopt;
    }
    if (got == 0) break;  // shorter than it was a moment ago
    done += got;
  }
  read.bytes.resize(done);
  return read;
}

}  // namespace platform
