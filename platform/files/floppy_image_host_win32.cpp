// The host files under floppy images on Windows (floppy_image_host.h). Paths are the program's
// single-byte names, turned into UTF-16 host paths as the file services turn them
// (host_names_win32.h: short names and the program's own aliases reach names the code page
// cannot spell). CreateFileW on the file, kept only when GetFileType calls it a disk file and
// it is no folder; positioned ReadFile/WriteFile; scratch files made with CREATE_NEW under names
// drawn from the system's random source; MoveFileExW with MOVEFILE_REPLACE_EXISTING. No blocks are
// reserved: the service's write order and undo keep a failed write from leaving a broken image.
#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/files/floppy_image_host.h"
#include "platform/files/host_names_win32.h"
#include "platform/files/scoped_handle_win32.h"

namespace platform::image_host {
namespace {

using win32::ErrorText;
using win32::Names;
using win32::ScopedHandle;

// The host's UTF-16 path for the program's `path`, aliases resolved.
std::wstring Host(const std::string& path) { return Names().HostPath(path); }

// Positioned transfers through an OVERLAPPED offset on a synchronous handle.
OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

class HostFileStore final : public FloppyImageStore {
 public:
  explicit HostFileStore(const std::string& path) {
    const std::wstring host = Host(path);
    const DWORD attributes = ::GetFileAttributesW(host.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return;
    }
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) {
      file_ = ScopedHandle(::CreateFileW(host.c_str(), GENERIC_READ | GENERIC_WRITE, kShare,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    writable_ = file_.valid();
    if (!file_.valid()) {
      file_ = ScopedHandle(::CreateFileW(host.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!file_.valid() || ::GetFileType(file_.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file_.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      file_.Close();
      writable_ = false;
      return;
    }
    size_ = static_cast<std::int64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  }

  std::int64_t Size() override { return file_.valid() ? size_ : -1; }
  bool Writable() override { return writable_; }
  bool Read(std::int64_t offset, void* buffer, int count) override {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    return file_.valid() &&
           ::ReadFile(file_.get(), buffer, static_cast<DWORD>(count), &got, &at) != FALSE &&
           got == static_cast<DWORD>(count);
  }
  bool Write(std::int64_t offset, const void* buffer, int count) override {
    OVERLAPPED at = At(offset);
    DWORD put = 0;
    return writable_ &&
           ::WriteFile(file_.get(), buffer, static_cast<DWORD>(count), &put, &at) != FALSE &&
           put == static_cast<DWORD>(count);
  }

 private:
  ScopedHandle file_;
  bool writable_ = false;
  std::int64_t size_ = 0;
};

}  // namespace

Kind KindOf(const std::string& path, std::string& cause) {
  const DWORD attributes = ::GetFileAttributesW(Host(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Kind::kMissing;
    cause = ErrorText(error);
    return Kind::kOther;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    cause = "it is a folder, not a file";
    return Kind::kOther;
  }
  return Kind::kFile;
}

bool WriteScratchFile(const std::string& folder, const std::string& prefix,
                      const std::string& bytes, std::string& path, std::string& cause,
                      bool& folder_refused) {
  std::random_device random;
  ScopedHandle file;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; !file.valid() && error == ERROR_FILE_EXISTS && attempt < 100; ++attempt) {
    char tail[24];
    std::snprintf(tail, sizeof tail, "%08x%08x", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    const char last = folder.empty() ? ':' : folder.back();
    path = folder + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + prefix + tail;
    file = ScopedHandle(::CreateFileW(Host(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) error = ::GetLastError();
  }
  if (!file.valid()) {
    cause = ErrorText(error);
    folder_refused = true;
    return false;
  }
  folder_refused = false;
  DWORD put = 0;
  bool ok = ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put,
                        nullptr) != FALSE;
  error = ok ? ERROR_SUCCESS : ::GetLastError();
  if (ok && put != bytes.size()) {
    ok = false;
    error = ERROR_DISK_FULL;
  }
  if (!file.Close() && ok) {
    ok = false;
    error = ::GetLastError();
  }
  if (ok) return true;
  ::DeleteFileW(Host(path).c_str());
  cause = ErrorText(error);
  return false;
}

bool RenameFile(const std::string& from, const std::string& to, std::string& cause) {
  if (::MoveFileExW(Host(from).c_str(), Host(to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE) {
    return true;
  }
  cause = ErrorText(::GetLastError());
  return false;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return {".", path};
  // A drive's or the current drive's root keeps its separator ("C:\", "\").
  const bool root = slash == 0 || path[slash - 1] == ':';
  return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

void RemoveFile(const std::string& path) { ::DeleteFileW(Host(path).c_str()); }

std::unique_ptr<FloppyImageStore> OpenStore(const std::string& path) {
  return std::make_unique<HostFileStore>(path);
}

}  // namespace platform::image_host
