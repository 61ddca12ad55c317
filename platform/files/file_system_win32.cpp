// The file services on Windows, over the Win32 API's UTF-16 ("W") entry points. The program's
// names are single-byte texts in the system's ANSI code page; host_names_win32.h turns them
// into host names and back (a name the code page cannot spell is reached by its short name, or
// by an alias of the program's own where the volume keeps no short names).
//
// Implemented:
//  - Handles are small numbers of the backend's own, each owning a HANDLE; a number it did
//    not hand out fails. OpenRead and OpenReadWrite share the file for reading and writing,
//    Create shares it for reading; Windows refuses to write a read-only file, to create over
//    one or over a folder, and to delete one.
//  - Attributes are the low six DOS bits of GetFileAttributesW and, for a link, the
//    reparse-point bit (FILE_ATTRIBUTE_NORMAL and the other NTFS bits are left out); SetAttr
//    takes read-only, hidden, system and archive.
//  - Links are symbolic links and junctions (reparse tags IO_REPARSE_TAG_SYMLINK and
//    IO_REPARSE_TAG_MOUNT_POINT); other reparse points (cloud-file placeholders, deduplicated
//    files) are plain files and folders. A link as the last name of a path is a name of its
//    own: DeleteFileW removes a file link and RemoveDirectoryW a folder link or junction
//    without going through it; Create deletes a link that holds the name before it makes the
//    new file; SetAttr refuses a link.
//  - Dates are MS-DOS date/time values in local time, through FileTimeToLocalFileTime and
//    FileTimeToDosDateTime and back; a date outside 1980 to 2107 has none, and SetFileDate
//    refuses a value whose fields are out of range.
//  - Listings are FindFirstFileW's, in the order the file system gives, filtered by the mask
//    as the platform's other backend filters: an entry whose hidden, system or folder bit is
//    not in the mask is left out ("." and ".." are folders). Each name as the program spells it
//    (HostNames::ListedName).
//  - The current folder is the process's; the current folder of each other drive is kept in
//    the "=X:" environment variable, as the C runtime's chdir keeps it, so that "X:" and
//    "X:NAME" resolve against it (GetFullPathNameW).
//  - The system's "insert a disk" box is turned off (SEM_FAILCRITICALERRORS): a drive without
//    a medium fails the call, and the caller reports it.
//  - The program's own path and the current folder are read in UTF-16 and given in the
//    program's spelling.
//
// Left out: long paths (over MAX_PATH), which fail as Windows fails them. Windows' own rules
// stay as they are: Create refuses to replace a hidden or system file, and a listing comes in
// the file system's order (not sorted).
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/file_system_backend.h"
#include "platform/files/host_names_win32.h"
#include "platform/files/scoped_handle_win32.h"

namespace platform {
namespace {

using win32::Names;
using win32::ScopedHandle;

// SetAttr's settable bits.
constexpr DWORD kSettableBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
// The listing codes are Windows' error numbers: a listing passes others on as they come.
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND &&
              kErrorPathNotFound == ERROR_PATH_NOT_FOUND &&
              kErrorInvalidHandle == ERROR_INVALID_HANDLE &&
              kErrorNoMoreFiles == ERROR_NO_MORE_FILES && kErrorNotReady == ERROR_NOT_READY);

// A FindFirstFileW search, closed when it goes out of scope.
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
  // The full host path it was opened by. No open here lets others delete or rename the file,
  // so the name keeps naming it while the handle is open.
  std::wstring path;
};

// Host path `path` made full against the current folder, or as given when that fails.
std::wstring FullPathOf(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::wstring(full, length) : path;
}

// The host path of the program's `path`.
std::wstring Host(const std::string& path) { return Names().HostPath(path); }

// The reparse tag of the reparse point at host path `path`, read from the point itself (not
// followed); nullopt when it cannot be read.
std::optional<DWORD> ReparseTagOf(const std::wstring& path) {
  ScopedHandle handle(::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!handle.valid() ||
      !::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info)) {
    return std::nullopt;
  }
  return info.ReparseTag;
}

// The attributes the program sees at host path `path` (win32::DosAttributes), or -1 when
// there is nothing there.
int AttributesOf(const std::wstring& path) {
  const DWORD attr = ::GetFileAttributesW(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return -1;
  std::optional<DWORD> tag;
  if ((attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0) tag = ReparseTagOf(path);
  return win32::DosAttributes(attr, tag);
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

// A Win32 call's UTF-16 text result through a buffer that grows until it fits; "" on failure.
// `call` takes (buffer, size) and returns the length written, or the size needed when the
// buffer is too small, or 0 on failure.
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

class Win32FileSystem final : public FileSystem {
 public:
  Win32FileSystem() {
    // A drive without a medium fails the call instead of asking the user to insert a disk.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  }
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  int OpenRead(const std::string& path) override {
    return Open(Host(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                Access::kRead);
  }

  int OpenReadWrite(const std::string& path) override {
    return Open(Host(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                OPEN_EXISTING, Access::kReadWrite);
  }

  int Create(const std::string& path) override {
    const std::wstring host = Host(path);
    const int attr = AttributesOf(host);
    if (attr >= 0 && (attr & kAttrReparsePoint) != 0) {
      // The link goes first, so that nothing is written through it; CREATE_NEW then refuses
      // anything put in its place since.
      const BOOL removed = (attr & kAttrDirectory) != 0 ? ::RemoveDirectoryW(host.c_str())
                                                        : ::DeleteFileW(host.c_str());
      if (!removed) return -1;
      return Open(host, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                  Access::kReadWrite);
    }
    return Open(host, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                Access::kReadWrite);
  }

  int CreateNew(const std::string& path) override {
    const std::wstring host = Host(path);
    ScopedHandle handle(::CreateFileW(host.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
      const DWORD error = ::GetLastError();
      // A link, dangling or not, and a folder are names taken as much as a file.
      const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                         ::GetFileAttributesW(host.c_str()) != INVALID_FILE_ATTRIBUTES;
      return taken ? kNameTaken : -1;
    }
    const int id = next_handle_++;
    files_.emplace(id, OpenFile{std::move(handle), Access::kReadWrite, FullPathOf(host)});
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
    return AttributesOf(file->path);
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
    const DWORD attr = ::GetFileAttributesW(Host(path).c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool DeleteFile(const std::string& path) override {
    return ::DeleteFileW(Host(path).c_str()) != FALSE;
  }

  bool CreateDir(const std::string& path) override {
    return ::CreateDirectoryW(Host(path).c_str(), nullptr) != FALSE;
  }

  bool RemoveDir(const std::string& path) override {
    return ::RemoveDirectoryW(Host(path).c_str()) != FALSE;
  }

  int GetAttr(const std::string& path) override { return AttributesOf(Host(path)); }

  bool SetAttr(const std::string& path, int attr) override {
    const std::wstring host = Host(path);
    const int now = AttributesOf(host);
    if (now < 0 || (now & kAttrReparsePoint) != 0) return false;
    DWORD bits = static_cast<DWORD>(attr) & kSettableBits;
    if (bits == 0) bits = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileAttributesW(host.c_str(), bits) != FALSE;
  }

  int FindFirst(const std::string& pattern, int mask, SearchRec& rec) override {
    rec.handle = -1;
    const std::wstring host = FullPathOf(Host(pattern));
    WIN32_FIND_DATAW data;
    ScopedFind find(::FindFirstFileW(host.c_str(), &data));
    if (!find.valid()) return ErrorCode(kErrorFileNotFound);
    const int id = next_listing_++;
    const std::size_t last = host.find_last_of(L"\\/");
    std::wstring folder = last == std::wstring::npos ? L"" : host.substr(0, last + 1);
    listings_.emplace(id, Listing{std::move(find), mask, std::move(folder)});
    rec.handle = id;
    Listing& listing = listings_.at(id);
    if (Matches(data, listing.mask)) {
      Fill(listing.folder, data, rec);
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
    WIN32_FIND_DATAW data;
    while (::FindNextFileW(listing.find.get(), &data)) {
      if (Matches(data, listing.mask)) {
        Fill(listing.folder, data, rec);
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
    const wchar_t root[] = {static_cast<wchar_t>(UpperLetter(drive)), L':', L'\\', L'\0'};
    ULARGE_INTEGER total;
    if (!::GetDiskFreeSpaceExW(root, nullptr, &total, nullptr)) return -1;
    return static_cast<std::int64_t>(total.QuadPart);
  }

  std::string GetCurrentDir() override {
    return Names().ProgramPathOf(WideTextOf(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); }));
  }

  std::string GetDriveDir(char drive) override {
    if (!IsLetter(drive)) return "";
    const auto letter = static_cast<wchar_t>(UpperLetter(drive));
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    const DWORD attr = ::GetFileAttributesW(root);
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return "";
    // "X:" alone is the drive's current folder: the process's for the current drive, else
    // the one kept in "=X:", else the root.
    const wchar_t relative[] = {letter, L':', L'\0'};
    std::wstring dir = WideTextOf([&relative](wchar_t* buffer, DWORD size) {
      return ::GetFullPathNameW(relative, size, buffer, nullptr);
    });
    // Given as a folder to put a name after ("D:\SUB\"); kept as the current folder is.
    if (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
    return Names().ProgramPathOf(dir);
  }

  bool SetCurrentDir(const std::string& path) override {
    if (!::SetCurrentDirectoryW(Host(path).c_str())) return false;
    // Keep the drive's current folder for "X:" paths once another drive is current.
    const std::wstring now = WideTextOf(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
    if (now.size() >= 2 && now[1] == L':' && now[0] < 0x80 && IsLetter(static_cast<char>(now[0]))) {
      const wchar_t variable[] = {
          L'=', static_cast<wchar_t>(UpperLetter(static_cast<char>(now[0]))), L':', L'\0'};
      ::SetEnvironmentVariableW(variable, now.c_str());
    }
    return true;
  }

  std::string ProgramPath() override {
    return Names().ProgramPathOf(WideTextOf([](wchar_t* buffer, DWORD size) {
      const DWORD length = ::GetModuleFileNameW(nullptr, buffer, size);
      // A truncated name fills the buffer: ask for more room.
      return length >= size ? size + MAX_PATH : length;
    }));
  }

  bool GetFileIdentity(const std::string& path, FileIdentity& id) override {
    // No access rights are needed to read the file's information; a folder does not open
    // without FILE_FLAG_BACKUP_SEMANTICS.
    ScopedHandle file(::CreateFileW(Host(path).c_str(), 0,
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
    std::wstring folder;  // the host folder listed, ending in a separator
  };

  // The listing code of the last failure, or `fallback` when Windows gave none.
  static int ErrorCode(DWORD fallback) {
    const DWORD error = ::GetLastError();
    return static_cast<int>(error != ERROR_SUCCESS ? error : fallback);
  }

  static bool Matches(const WIN32_FIND_DATAW& data, int mask) {
    const DWORD excluded =
        ~static_cast<DWORD>(mask) & (kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory);
    return (data.dwFileAttributes & excluded) == 0;
  }

  // A listing gives an entry's reparse tag in dwReserved0 when it is a reparse point.
  static void Fill(const std::wstring& folder, const WIN32_FIND_DATAW& data, SearchRec& rec) {
    rec.name = Names().ListedName(folder, data);
    rec.attr = win32::DosAttributes(data.dwFileAttributes, data.dwReserved0);
    const bool folder_entry = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    rec.size =
        folder_entry
            ? 0
            : static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                        data.nFileSizeLow);
    rec.time = ToDosDateTime(data.ftLastWriteTime);
  }

  OpenFile* Find(int handle) {
    const auto it = files_.find(handle);
    return it == files_.end() ? nullptr : &it->second;
  }

  // Opens host path `path`.
  int Open(const std::wstring& path, DWORD rights, DWORD share, DWORD disposition, Access access) {
    ScopedHandle handle(::CreateFileW(path.c_str(), rights, share, nullptr, disposition,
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
