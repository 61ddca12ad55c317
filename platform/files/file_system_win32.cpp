// The file services on Windows, over the Win32 API with its ANSI entry points (the program's
// texts are single-byte, in the system's ANSI code page).
//
// Implemented:
//  - Handles are small numbers of the backend's own, each owning a HANDLE; a number it did
//    not hand out fails. OpenRead and OpenReadWrite share the file for reading and writing,
//    Create shares it for reading; Windows refuses to write a read-only file, to create over
//    one or over a folder, and to delete one.
//  - Attributes are the low six DOS bits of GetFileAttributesA and the reparse-point bit
//    (FILE_ATTRIBUTE_NORMAL and the other NTFS bits are left out); SetAttr takes read-only,
//    hidden, system and archive.
//  - Links (symbolic links and junctions, reparse points) as the last name of a path are
//    names of their own: DeleteFileA removes a file link and RemoveDirectoryA a folder link
//    or junction without going through it; Create deletes a link that holds the name before
//    it makes the new file; SetAttr refuses a link.
//  - Dates are MS-DOS date/time values in local time, through FileTimeToLocalFileTime and
//    FileTimeToDosDateTime and back; a date outside 1980 to 2107 has none, and SetFileDate
//    refuses a value whose fields are out of range.
//  - Listings are FindFirstFileA's, in the order the file system gives, filtered by the mask
//    as the platform's other backend filters: an entry whose hidden, system or folder bit is
//    not in the mask is left out ("." and ".." are folders).
//  - The current folder is the process's; the current folder of each other drive is kept in
//    the "=X:" environment variable, as the C runtime's chdir keeps it, so that "X:" and
//    "X:NAME" resolve against it (GetFullPathNameA).
//  - The system's "insert a disk" box is turned off (SEM_FAILCRITICALERRORS): a drive without
//    a medium fails the call, and the caller reports it.
//
//  - The program's own path and the current folder are read in UTF-16 and given in the ANSI
//    code page; where a name on them has no ANSI spelling, through its short (8.3) name
//    (GetShortPathNameW). A listing gives such a name's short name in its place.
//
// Left out: long paths (over MAX_PATH) and other names outside the ANSI code page, which fail
// as Windows fails them. Windows' own rules stay as they are: Create refuses to replace a hidden
// or system file, and a listing comes in the file system's order (not sorted).
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/file_system_backend.h"
#include "platform/files/scoped_handle_win32.h"

namespace platform {
namespace {

using win32::ScopedHandle;

// The attribute bits the service reports (the DOS ones and the reparse point); SetAttr's
// settable ones.
static_assert(kAttrReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
constexpr DWORD kDosBits = kAttrAnyFile | kAttrReparsePoint;
constexpr DWORD kSettableBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
// The listing codes are Windows' error numbers: a listing passes others on as they come.
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND &&
              kErrorPathNotFound == ERROR_PATH_NOT_FOUND &&
              kErrorInvalidHandle == ERROR_INVALID_HANDLE &&
              kErrorNoMoreFiles == ERROR_NO_MORE_FILES && kErrorNotReady == ERROR_NOT_READY);

// A FindFirstFileA search, closed when it goes out of scope.
class ScopedFind {
 public:
  explicit ScopedFind(HANDLE find = INVALID_HANDLE_VALUE) : find_(find) {}
  ~ScopedFind() {
    if (valid()) ::FindClose(find_);
  }
  ScopedFind(ScopedFind&& other) noexcept : find_(other.find_) {
    other.find_ = INVALID_HANDLE_VALUE;
  }
  ScopedFind& operator=(ScopedFind&& other) noexcept {
    if (this != &other) {
      if (valid()) ::FindClose(find_);
      find_ = other.find_;
      other.find_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  ScopedFind(const ScopedFind&) = delete;
  ScopedFind& operator=(const ScopedFind&) = delete;

  HANDLE get() const { return find_; }
  bool valid() const { return find_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE find_;
};

enum class Access { kRead, kReadWrite };

struct OpenFile {
  ScopedHandle handle;
  Access access;
  // The full path it was opened by. No open here lets others delete or rename the file, so the
  // name keeps naming it while the handle is open.
  std::string path;
};

// `path` made full against the current folder, or as given when that fails.
std::string FullPathOf(const std::string& path) {
  char full[MAX_PATH];
  const DWORD length = ::GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::string(full, length) : path;
}

DosDateTime ToDosDateTime(const FILETIME& utc) {
  FILETIME local;
  WORD date = 0;
  WORD time = 0;
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToDosDateTime(&local, &date, &time)) {
    return kNoDate;
  }
  return static_cast<DosDateTime>((static_cast<std::uint32_t>(date) << 16) | time);
}

// The UTC time of an MS-DOS date/time; false when it names no valid moment. Windows and Wine
// differ on fields out of range (Wine moves 29 February 2001 to 1 March): a value is taken only
// when it comes back unchanged, so that no other date is stored than the one asked for.
bool FromDosDateTime(DosDateTime value, FILETIME& utc) {
  const auto bits = static_cast<std::uint32_t>(value);
  const auto date = static_cast<WORD>(bits >> 16);
  const auto time = static_cast<WORD>(bits & 0xFFFF);
  FILETIME local;
  WORD date_back = 0;
  WORD time_back = 0;
  return ::DosDateTimeToFileTime(date, time, &local) &&
         ::FileTimeToDosDateTime(&local, &date_back, &time_back) && date_back == date &&
         time_back == time && ::LocalFileTimeToFileTime(&local, &utc);
}

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A Win32 call's text result through a buffer that grows until it fits; "" on failure.
// `call` takes (buffer, size) and returns the length written, or the size needed when the
// buffer is too small, or 0 on failure.
template <typename Call>
std::string TextOf(Call call) {
  std::vector<char> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return "";
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(static_cast<std::size_t>(length) + 1);
  }
  return "";
}

// The same for the UTF-16 entry points.
template <typename Call>
std::wstring WideTextOf(Call call) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return L"";
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(static_cast<std::size_t>(length) + 1);
  }
  return L"";
}

// `wide` in the ANSI code page, or nullopt when a character has no exact spelling there (no
// best-fit stand-ins: a look-alike letter would name another file).
std::optional<std::string> ExactAnsi(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  BOOL lossy = FALSE;
  const int length =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
  if (length <= 0 || lossy) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        text.data(), length, nullptr, &lossy);
  return text;
}

// A path the ANSI calls reach: `wide` as it is spelled when the code page can spell it, else
// with its short names. "" when neither can (a volume that keeps no short names).
std::string AnsiPathOf(const std::wstring& wide) {
  if (std::optional<std::string> text = ExactAnsi(wide)) return *std::move(text);
  const std::wstring short_path = WideTextOf([&wide](wchar_t* buffer, DWORD size) {
    return ::GetShortPathNameW(wide.c_str(), buffer, size);
  });
  if (short_path.empty()) return "";
  return ExactAnsi(short_path).value_or("");
}

class Win32FileSystem final : public FileSystem {
 public:
  Win32FileSystem() {
    // A drive without a medium fails the call instead of asking the user to insert a disk.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  }
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  int OpenRead(const std::string& path) override {
    return Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                Access::kRead);
  }

  int OpenReadWrite(const std::string& path) override {
    return Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                OPEN_EXISTING, Access::kReadWrite);
  }

  int Create(const std::string& path) override {
    const DWORD attr = ::GetFileAttributesA(path.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // The link goes first, so that nothing is written through it; CREATE_NEW then refuses
      // anything put in its place since.
      const BOOL removed = (attr & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryA(path.c_str())
                                                                  : ::DeleteFileA(path.c_str());
      if (!removed) return -1;
      return Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                  Access::kReadWrite);
    }
    return Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                Access::kReadWrite);
  }

  int CreateNew(const std::string& path) override {
    ScopedHandle handle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
      const DWORD error = ::GetLastError();
      // A link, dangling or not, and a folder are names taken as much as a file.
      const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                         ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
      return taken ? kNameTaken : -1;
    }
    const int id = next_handle_++;
    files_.emplace(id, OpenFile{std::move(handle), Access::kReadWrite, FullPathOf(path)});
    return id;
  }

  std::int64_t Seek(int handle, std::int64_t offset) override {
    OpenFile* file = Find(handle);
    if (file == nullptr || offset < 0) return -1;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    LARGE_INTEGER now;
    if (!::SetFilePointerEx(file->handle.get(), to, &now, FILE_BEGIN)) return -1;
    return now.QuadPart;
  }

  int Read(int handle, void* buffer, int count) override {
    OpenFile* file = Find(handle);
    if (file == nullptr || count < 0 || (buffer == nullptr && count > 0)) return -1;
    auto* bytes = static_cast<char*>(buffer);
    int done = 0;
    while (done < count) {
      DWORD got = 0;
      if (!::ReadFile(file->handle.get(), bytes + done, static_cast<DWORD>(count - done), &got,
                      nullptr)) {
        return -1;
      }
      if (got == 0) break;  // the end of the file
      done += static_cast<int>(got);
    }
    return done;
  }

  int Write(int handle, const void* buffer, int count) override {
    OpenFile* file = Find(handle);
    if (file == nullptr || file->access != Access::kReadWrite || count < 0 ||
        (buffer == nullptr && count > 0)) {
      return -1;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    int done = 0;
    while (done < count) {
      DWORD put = 0;
      if (!::WriteFile(file->handle.get(), bytes + done, static_cast<DWORD>(count - done), &put,
                       nullptr) ||
          put == 0) {
        return -1;  // a full disk fails the call
      }
      done += static_cast<int>(put);
    }
    return done;
  }

  bool Close(int handle) override {
    const auto it = files_.find(handle);
    if (it == files_.end()) return false;
    const bool closed = it->second.handle.Close();
    files_.erase(it);
    return closed;
  }

  // By the name the file was opened with, which GetAttr reads too: Wine reports a file's
  // stored bits by name but not always through a handle.
  int GetFileAttr(int handle) override {
    OpenFile* file = Find(handle);
    if (file == nullptr) return -1;
    const DWORD attr = ::GetFileAttributesA(file->path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return -1;
    return static_cast<int>(attr & kDosBits);
  }

  std::int64_t GetFileSize(int handle) override {
    OpenFile* file = Find(handle);
    LARGE_INTEGER size;
    if (file == nullptr || !::GetFileSizeEx(file->handle.get(), &size)) return -1;
    return size.QuadPart;
  }

  DosDateTime GetFileDate(int handle) override {
    OpenFile* file = Find(handle);
    FILETIME written;
    if (file == nullptr || !::GetFileTime(file->handle.get(), nullptr, nullptr, &written)) {
      return kNoDate;
    }
    return ToDosDateTime(written);
  }

  bool SetFileDate(int handle, DosDateTime date) override {
    OpenFile* file = Find(handle);
    FILETIME written;
    if (file == nullptr || file->access != Access::kReadWrite || !FromDosDateTime(date, written)) {
      return false;
    }
    return ::SetFileTime(file->handle.get(), nullptr, nullptr, &written) != FALSE;
  }

  bool FileExists(const std::string& path) override {
    const DWORD attr = ::GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool DeleteFile(const std::string& path) override { return ::DeleteFileA(path.c_str()) != FALSE; }

  bool CreateDir(const std::string& path) override {
    return ::CreateDirectoryA(path.c_str(), nullptr) != FALSE;
  }

  bool RemoveDir(const std::string& path) override {
    return ::RemoveDirectoryA(path.c_str()) != FALSE;
  }

  int GetAttr(const std::string& path) override {
    const DWORD attr = ::GetFileAttributesA(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return -1;
    return static_cast<int>(attr & kDosBits);
  }

  bool SetAttr(const std::string& path, int attr) override {
    const DWORD now = ::GetFileAttributesA(path.c_str());
    if (now == INVALID_FILE_ATTRIBUTES || (now & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    DWORD bits = static_cast<DWORD>(attr) & kSettableBits;
    if (bits == 0) bits = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileAttributesA(path.c_str(), bits) != FALSE;
  }

  int FindFirst(const std::string& pattern, int mask, SearchRec& rec) override {
    rec.handle = -1;
    WIN32_FIND_DATAA data;
    ScopedFind find(::FindFirstFileA(pattern.c_str(), &data));
    if (!find.valid()) return ErrorCode(kErrorFileNotFound);
    const int id = next_listing_++;
    listings_.emplace(id, Listing{std::move(find), mask});
    rec.handle = id;
    Listing& listing = listings_.at(id);
    if (Matches(data, listing.mask)) {
      Fill(data, rec);
      return 0;
    }
    const int result = FindNext(rec);
    if (result == 0) return 0;
    FindClose(rec);
    // Nothing in the folder passed the mask: as Windows reports an empty match.
    return result == kErrorNoMoreFiles ? kErrorFileNotFound : result;
  }

  int FindNext(SearchRec& rec) override {
    const auto it = listings_.find(rec.handle);
    if (it == listings_.end()) return kErrorInvalidHandle;
    Listing& listing = it->second;
    WIN32_FIND_DATAA data;
    while (::FindNextFileA(listing.find.get(), &data)) {
      if (Matches(data, listing.mask)) {
        Fill(data, rec);
        return 0;
      }
    }
    return ErrorCode(kErrorNoMoreFiles);
  }

  void FindClose(SearchRec& rec) override {
    listings_.erase(rec.handle);
    rec.handle = -1;
  }

  std::int64_t DiskSize(char drive) override {
    if (!IsLetter(drive)) return -1;
    const char root[] = {UpperLetter(drive), ':', '\\', '\0'};
    ULARGE_INTEGER total;
    if (!::GetDiskFreeSpaceExA(root, nullptr, &total, nullptr)) return -1;
    return static_cast<std::int64_t>(total.QuadPart);
  }

  std::string GetCurrentDir() override {
    const std::string dir = AnsiPathOf(WideTextOf(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); }));
    if (!dir.empty()) return dir;
    return TextOf([](char* buffer, DWORD size) { return ::GetCurrentDirectoryA(size, buffer); });
  }

  std::string GetDriveDir(char drive) override {
    if (!IsLetter(drive)) return "";
    const char root[] = {UpperLetter(drive), ':', '\\', '\0'};
    const DWORD attr = ::GetFileAttributesA(root);
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return "";
    // "X:" alone is the drive's current folder: the process's for the current drive, else
    // the one kept in "=X:", else the root.
    const char relative[] = {UpperLetter(drive), ':', '\0'};
    std::string dir = TextOf([&relative](char* buffer, DWORD size) {
      return ::GetFullPathNameA(relative, size, buffer, nullptr);
    });
    // Given as a folder to put a name after ("D:\SUB\"); kept as the current folder is.
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    return dir;
  }

  bool SetCurrentDir(const std::string& path) override {
    if (!::SetCurrentDirectoryA(path.c_str())) return false;
    // Keep the drive's current folder for "X:" paths once another drive is current.
    const std::string now = GetCurrentDir();
    if (now.size() >= 2 && now[1] == ':' && IsLetter(now[0])) {
      const char variable[] = {'=', UpperLetter(now[0]), ':', '\0'};
      ::SetEnvironmentVariableA(variable, now.c_str());
    }
    return true;
  }

  std::string ProgramPath() override {
    return AnsiPathOf(WideTextOf([](wchar_t* buffer, DWORD size) {
      const DWORD length = ::GetModuleFileNameW(nullptr, buffer, size);
      // A truncated name fills the buffer: ask for more room.
      return length >= size ? size + MAX_PATH : length;
    }));
  }

  bool GetFileIdentity(const std::string& path, FileIdentity& id) override {
    // No access rights are needed to read the file's information; a folder does not open
    // without FILE_FLAG_BACKUP_SEMANTICS.
    ScopedHandle file(::CreateFileA(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return false;
    }
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
  }

 private:
  struct Listing {
    ScopedFind find;
    int mask;
  };

  // The listing code of the last failure, or `fallback` when Windows gave none.
  static int ErrorCode(DWORD fallback) {
    const DWORD error = ::GetLastError();
    return static_cast<int>(error != ERROR_SUCCESS ? error : fallback);
  }

  static bool Matches(const WIN32_FIND_DATAA& data, int mask) {
    const DWORD excluded =
        ~static_cast<DWORD>(mask) & (kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory);
    return (data.dwFileAttributes & excluded) == 0;
  }

  static void Fill(const WIN32_FIND_DATAA& data, SearchRec& rec) {
    // A name the code page cannot spell comes with "?" in its place ("?" is in no real
    // name): its short name reaches the same entry.
    const bool spelled = std::string_view(data.cFileName).find('?') == std::string_view::npos;
    rec.name =
        spelled || data.cAlternateFileName[0] == '\0' ? data.cFileName : data.cAlternateFileName;
    rec.attr = static_cast<int>(data.dwFileAttributes & kDosBits);
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    rec.size =
        folder ? 0
               : static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                           data.nFileSizeLow);
    rec.time = ToDosDateTime(data.ftLastWriteTime);
  }

  OpenFile* Find(int handle) {
    const auto it = files_.find(handle);
    return it == files_.end() ? nullptr : &it->second;
  }

  int Open(const std::string& path, DWORD rights, DWORD share, DWORD disposition, Access access) {
    ScopedHandle handle(::CreateFileA(path.c_str(), rights, share, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return -1;
    const int id = next_handle_++;
    files_.emplace(id, OpenFile{std::move(handle), access, FullPathOf(path)});
    return id;
  }

  std::unordered_map<int, OpenFile> files_;
  std::unordered_map<int, Listing> listings_;
  int next_handle_ = 1;
  int next_listing_ = 1;
};

}  // namespace

FileSystem& BackendFileSystem() {
  static Win32FileSystem instance;
  return instance;
}

// Windows drive letters are the system's own; no image file stands in a drive by itself.
std::optional<HostDriveImage> BackendDriveImage(char) { return std::nullopt; }

}  // namespace platform
