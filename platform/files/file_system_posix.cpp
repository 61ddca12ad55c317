// The file services on a POSIX host (Linux), with Windows semantics.
//
// Implemented:
//  - Windows paths in, host paths out: drives from a Wine-style dosdevices folder
//    (drive_map_posix.h), "\" and "/" as separators, ".." never above a drive's root, trailing
//    dots and spaces dropped as Windows drops them, names found without regard to ASCII case
//    (exact name first; host_names_posix.h keeps this cheap), code page 437 names as UTF-8.
//    A path as spelled costs one lstat() through the drive's dosdevices entry, which the
//    kernel follows on every call (a drive pointed elsewhere is seen at once); only a name
//    missing as spelled brings in the case-blind lookup.
//  - Handles are the host's file descriptors, known to the backend: a number it did not hand
//    out fails. Only regular files open or count as existing files; a FIFO, socket or
//    device is listed as a file and can be deleted, and never blocks the caller.
//  - Read-only is the host's write permission, and the backend enforces it as Windows does,
//    also for root: a read-only file cannot be opened for writing, created over or deleted,
//    and a read-only folder cannot be removed. As on Windows, a read-only folder does not
//    stop files and folders being made or deleted in it: where the user owns it, its write
//    permission is given for the change and put back after.
//  - Symbolic links are reparse points (kAttrReparsePoint). A link that is the last name of
//    a path is a name of its own for every change: DeleteFile or RemoveDir (for a link to a
//    folder) remove the link, Create replaces it with a new file, SetAttr leaves it and its
//    target alone; nothing is written, deleted or given attributes through it. Links on the
//    way to it (a drive's entry, a folder) are followed, and reading follows them too.
//  - Hidden, system and archive live in the "user.DOSATTRIB" extended attribute in the text
//    form Wine and Samba use ("0x22"). Without it a file counts as archive and a folder as
//    nothing more; where the host has no extended attributes, setting them succeeds and
//    changes nothing. Create empties a file's stored bits, leaving archive, as Windows does.
//    Asked for through a handle, the stored bits are read again only when the file's
//    status-change time shows a change since the last read.
//  - Dates are MS-DOS date/time values in local time; years outside 1980 to 2107 have none.
//  - Listings take a snapshot of the folder when they start (kept in the listing table the
//    other services share, listing_table.h), sorted by name without regard to case (as NTFS
//    lists), "." and ".." first in a subfolder, filtered by the mask as Windows filters: an
//    entry whose hidden, system or folder bit is not in the mask is left out. Host names that
//    code page 437 cannot spell, or that hold characters Windows forbids in names, are listed
//    and reached by their 8.3 alias (host_names_posix.h), as is any such folder on the
//    program's path or the current one.
//  - One current folder per drive, the current drive; both start from the host's current
//    folder and are the backend's own (the host process's current folder is not changed).
//  - A dosdevices entry that is a regular file (or a link to one) is no folder drive: the
//    backend finds no medium there, and BackendDriveImage names it, for the drive table to
//    open as a floppy image.
//
// Not implemented: network paths, other 8.3 names, sharing modes (POSIX has no mandatory
// locks), DOS device names (CON, NUL, ...) as devices, the volume-label bit, and Windows'
// refusal to create over a hidden or system file (Create here empties it like any other).
#include "platform/files/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/drive_map_posix.h"
#include "platform/files/file_system.h"
#include "platform/files/file_system_backend.h"
#include "platform/files/host_names_posix.h"
#include "platform/files/listing_table.h"
#include "platform/files/windows_path.h"

namespace platform {
namespace {

using posix::DriveMap;
using posix::HostNames;

constexpr char kDosAttribName[] = "user.DOSATTRIB";
// The attribute bits kept in user.DOSATTRIB; read-only and folder come from the host.
constexpr int kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string CurrentHostDir() {
  std::vector<char> buffer(PATH_MAX);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  return buffer.data();
}

DosDateTime ToDosDateTime(time_t seconds) {
  struct tm local;
  if (::localtime_r(&seconds, &local) == nullptr) return kNoDate;
  return PackDosDateTime(DosDateFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                       local.tm_hour, local.tm_min, local.tm_sec});
}

// The host time of an MS-DOS date/time, or nullopt when it names no valid moment.
std::optional<time_t> ConvertDosDateTime(DosDateTime value) {
  const std::optional<DosDateFields> fields = SplitDosDateTime(value);
  if (!fields) return std::nullopt;
  struct tm local = {};
  local.tm_year = fields->year - 1900;
  local.tm_mon = fields->month - 1;
  local.tm_mday = fields->day;
  local.tm_hour = fields->hour;
  local.tm_min = fields->minute;
  local.tm_sec = fields->second;
  local.tm_isdst = -1;
  const time_t result = ::mktime(&local);
  if (result == static_cast<time_t>(-1)) return std::nullopt;
  return result;
}

// ConvertDosDateTime with its answers kept: mktime() looks at the zone file (a stat of
// /etc/localtime when TZ is unset) on every call, and an extraction gives most files one of a
// few dates. The answers are dropped when TZ changes; a zone file changed on the host while
// the program runs is seen once the kept answers are dropped (at most kKeptDates dates on).
std::optional<time_t> FromDosDateTime(DosDateTime value) {
  constexpr std::size_t kKeptDates = 64;
  static std::unordered_map<DosDateTime, std::optional<time_t>> kept;
  static std::optional<std::string> kept_zone;
  const char* zone = ::getenv("TZ");
  const bool same_zone =
      zone != nullptr ? kept_zone.has_value() && *kept_zone == zone : !kept_zone.has_value();
  if (!same_zone || kept.size() >= kKeptDates) {
    kept.clear();
    kept_zone = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
  }
  const auto it = kept.find(value);
  if (it != kept.end()) return it->second;
  const std::optional<time_t> result = ConvertDosDateTime(value);
  kept.emplace(value, result);
  return result;
}

// The stored bits of user.DOSATTRIB, or nullopt when the file has none (or the host keeps
// no extended attributes). Samba may follow the text with a NUL and binary data.
// Read by the host name, or through the open `fd` when it is not negative.
std::optional<int> ReadDosAttrib(const std::string& host, int fd = -1) {
  char value[64];
  const ssize_t got = fd >= 0 ? ::fgetxattr(fd, kDosAttribName, value, sizeof value)
                              : ::getxattr(host.c_str(), kDosAttribName, value, sizeof value);
  if (got < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return std::nullopt;
  int bits = 0;
  bool any = false;
  for (ssize_t i = 2; i < got; ++i) {
    const char c = value[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    bits = ((bits << 4) | digit) & 0xFFFF;
    any = true;
  }
  if (!any) return std::nullopt;
  return bits & kStoredBits;
}

// The text user.DOSATTRIB holds for `bits`, in the form Wine writes ("0x22").
std::string DosAttribText(int bits) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "0x%x", bits);
  return std::string(text, static_cast<std::size_t>(length));
}

// Keeps `bits` in user.DOSATTRIB, or removes the attribute when they are the default.
// Succeeds where the host keeps no extended attributes.
bool WriteDosAttrib(const std::string& host, int bits, int default_bits) {
  int result;
  if (bits == default_bits) {
    result = ::removexattr(host.c_str(), kDosAttribName);
    if (result != 0 && errno == ENODATA) return true;
  } else {
    const std::string text = DosAttribText(bits);
    result = ::setxattr(host.c_str(), kDosAttribName, text.data(), text.size(), 0);
  }
  return result == 0 || errno == ENOTSUP || errno == EOPNOTSUPP;
}

// True when WriteDosAttrib(host, bits, default_bits) would change nothing: the attribute is
// absent for the default bits, else holds exactly their text (a longer value, as Samba
// writes, is written again), or the host keeps no extended attributes.
bool HoldsDosAttrib(const std::string& host, int bits, int default_bits) {
  char value[64];
  const ssize_t got = ::getxattr(host.c_str(), kDosAttribName, value, sizeof value);
  if (got < 0) {
    if (errno == ENODATA) return bits == default_bits;
    return errno == ENOTSUP || errno == EOPNOTSUPP;
  }
  return bits != default_bits &&
         std::string_view(value, static_cast<std::size_t>(got)) == DosAttribText(bits);
}

// The attributes of the file or folder `st` describes, with `stored` its user.DOSATTRIB bits.
int AttributesFrom(const struct stat& st, std::optional<int> stored) {
  const bool folder = S_ISDIR(st.st_mode);
  int attr = folder ? kAttrDirectory : 0;
  if ((st.st_mode & kAnyWrite) == 0) attr |= kAttrReadOnly;
  if (stored.has_value()) {
    attr |= *stored;
  } else if (!folder) {
    attr |= kAttrArchive;
  }
  return attr;
}

// The attributes of the file or folder `st` describes, its stored bits read by its `host` name.
int AttributesOf(const std::string& host, const struct stat& st) {
  return AttributesFrom(st, ReadDosAttrib(host));
}

// The stored bits of one file read through a handle, kept while its status-change time stays
// as it was: every change of an extended attribute or of the mode sets that time, so a file
// read again and again (a disk-set file, once per entry) costs its fstat() alone. A time too
// close to the present is not trusted, as a change within the same tick of the host's clock
// (two seconds on FAT) would leave it as it was.
class KeptDosAttrib {
 public:
  std::optional<int> Through(int fd, const struct stat& st) {
    if (kept_ && st.st_dev == dev_ && st.st_ino == ino_ && SameTime(st.st_ctim, ctime_)) {
      return bits_;
    }
    errno = 0;
    const std::optional<int> bits = ReadDosAttrib(std::string(), fd);
    // Only a definite answer is kept: bits, none stored, or none kept by the host.
    const bool definite = bits.has_value() || errno == 0 || errno == ENODATA || errno == ENOTSUP ||
                          errno == EOPNOTSUPP;
    struct timespec now;
    kept_ = definite && ::clock_gettime(CLOCK_REALTIME, &now) == 0 &&
            st.st_ctim.tv_sec < now.tv_sec - 2;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    ctime_ = st.st_ctim;
    bits_ = bits;
    return bits;
  }

 private:
  static bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }
  bool kept_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  struct timespec ctime_ = {};
  std::optional<int> bits_;
};

bool IsReadOnly(const struct stat& st) { return (st.st_mode & kAnyWrite) == 0; }

// The attributes of a symbolic link itself: a reparse point, listed as a folder when it leads
// to one (`target` is what it leads to, nullptr when nothing), else as a file.
int LinkAttributes(const struct stat* target) {
  return kAttrReparsePoint |
         (target != nullptr && S_ISDIR(target->st_mode) ? kAttrDirectory : kAttrArchive);
}

// Runs `change` (a system call on a name in the folder of `host`, returning 0 or -1 with
// errno), and where it is refused because that folder is read-only and the user owns it,
// runs it again with the folder's write permission given, then puts the folder's mode back:
// a read-only folder takes new and deleted names, as on Windows.
template <typename Change>
int InFolderOf(const std::string& host, Change change) {
  const int result = change();
  if (result == 0 || errno != EACCES) return result;
  const std::size_t slash = host.find_last_of('/');
  const std::string folder = slash == 0 ? "/" : host.substr(0, slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & S_IWUSR) != 0) {
    errno = EACCES;
    return -1;
  }
  const mode_t mode = st.st_mode & 07777;
  if (::chmod(folder.c_str(), mode | S_IWUSR) != 0) {
    errno = EACCES;
    return -1;
  }
  const int again = change();
  const int saved = errno;
  (void)::chmod(folder.c_str(), mode);
  errno = saved;
  return again;
}

enum class Access { kRead, kReadWrite };

// What the backend knows of a handle it handed out. The position is kept here, so that a
// Seek costs no system call and every Read and Write is one pread or pwrite at it.
struct Handle {
  Handle(Access a = Access::kRead) : access(a) {}  // NOLINT: made from its access alone
  Access access;
  off_t position = 0;
};

// A Windows path found on the host.
struct Target {
  WindowsPath path;
  std::string host;
  bool exists = false;  // the name leads to a file or folder (through a link, when it is one)
  bool link = false;    // the last name is a symbolic link, dangling or not
  struct stat st = {};  // what the name leads to, when it exists

  // Fills `exists`, `link` and `st` for `host`.
  void Look() {
    struct stat own;
    link = ::lstat(host.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    exists = link ? ::stat(host.c_str(), &st) == 0 : ::lstat(host.c_str(), &st) == 0;
  }
  // A link that leads to a folder; the others, dangling ones included, count as files.
  bool IsFolderLink() const { return link && exists && S_ISDIR(st.st_mode); }

  bool IsFolder() const { return exists && S_ISDIR(st.st_mode); }
  // A regular file: what can be opened. FIFOs, sockets and devices are listed as files but
  // only deleting works on them.
  bool IsFile() const { return IsEntry() && S_ISREG(st.st_mode); }
  bool IsEntry() const { return exists && !S_ISDIR(st.st_mode) && !path.trailing_separator; }
  bool IsRoot() const { return path.parts.empty(); }
};

using ScopedDir = std::unique_ptr<DIR, int (*)(DIR*)>;

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;
  ~PosixFileSystem() override {
    for (const auto& [fd, access] : handles_) ::close(fd);
  }

  int OpenRead(const std::string& path) override { return Open(path, Access::kRead); }
  int OpenReadWrite(const std::string& path) override { return Open(path, Access::kReadWrite); }

  int Create(const std::string& path) override {
    const int fresh = CreateFreshName(path);
    if (fresh >= 0) return fresh;
    const std::optional<Target> target = Resolve(path);
    if (!target.has_value() || target->path.trailing_separator || target->IsRoot()) return -1;
    const std::string& host = target->host;
    if (target->link) {
      // A link is replaced by the new file; nothing is written through it.
      if (InFolderOf(host, [&] { return ::unlink(host.c_str()); }) != 0) return -1;
    } else if (target->exists && (S_ISDIR(target->st.st_mode) || IsReadOnly(target->st))) {
      return -1;
    }
    if (!target->exists || target->link) {
      const int fd = CreateExclusive(host);
      if (fd >= 0) return fd;
      // Else the name was taken since: as for a name in use.
      if (errno != EEXIST) return -1;
    }
    // O_NOFOLLOW: a link put in the file's place since is refused, never written through.
    constexpr int kFlags =
        O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = ::open(host.c_str(), kFlags, 0666);
    if (fd < 0) return -1;
    if (!Adopt(fd, Access::kReadWrite)) return -1;
    // A file made anew carries only the archive bit, also when it replaced one that had more.
    // Failing means nothing was stored, or the host keeps no extended attributes.
    (void)::fremovexattr(fd, kDosAttribName);
    return fd;
  }

  int CreateNew(const std::string& path) override {
    const int fresh = CreateFreshName(path);
    if (fresh >= 0) return fresh;
    // Not settled by one look at the folder: the name is there in some spelling, a folder on
    // the way is spelled otherwise, the folder is read-only, or the name was taken meanwhile.
    const std::optional<Target> target = Resolve(path);
    if (!target.has_value() || target->path.trailing_separator || target->IsRoot()) return -1;
    if (target->exists || target->link) return kNameTaken;
    const int fd = CreateExclusive(target->host);
    if (fd >= 0) return fd;
    return errno == EEXIST ? kNameTaken : -1;
  }

  // A position past the end is kept: reads there give 0 bytes, and a write there fills the
  // gap with zeros, as on Windows.
  std::int64_t Seek(int handle, std::int64_t offset) override {
    const auto it = handles_.find(handle);
    if (it == handles_.end() || offset < 0 ||
        offset > std::numeric_limits<off_t>::max() - std::numeric_limits<int>::max()) {
      return -1;
    }
    it->second.position = static_cast<off_t>(offset);
    return offset;
  }

  int Read(int handle, void* buffer, int count) override {
    const auto it = handles_.find(handle);
    if (it == handles_.end() || count < 0 || (buffer == nullptr && count > 0)) return -1;
    auto* bytes = static_cast<char*>(buffer);
    off_t& position = it->second.position;
    int done = 0;
    while (done < count) {
      const ssize_t got =
          ::pread(handle, bytes + done, static_cast<std::size_t>(count - done), position + done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      if (got == 0) break;
      done += static_cast<int>(got);
    }
    position += done;
    return done;
  }

  int Write(int handle, const void* buffer, int count) override {
    const auto it = handles_.find(handle);
    if (it == handles_.end() || it->second.access != Access::kReadWrite || count < 0 ||
        (buffer == nullptr && count > 0)) {
      return -1;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    off_t& position = it->second.position;
    int done = 0;
    while (done < count) {
      const ssize_t put =
          ::pwrite(handle, bytes + done, static_cast<std::size_t>(count - done), position + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return -1;  // a full disk fails the call, as on Windows
      done += static_cast<int>(put);
    }
    position += done;
    return done;
  }

  bool Close(int handle) override {
    if (handles_.erase(handle) == 0) return false;
    return ::close(handle) == 0;
  }

  DosDateTime GetFileDate(int handle) override {
    struct stat st;
    if (!handles_.contains(handle) || ::fstat(handle, &st) != 0) return kNoDate;
    return ToDosDateTime(st.st_mtime);
  }

  bool SetFileDate(int handle, DosDateTime date) override {
    const auto it = handles_.find(handle);
    if (it == handles_.end() || it->second.access != Access::kReadWrite) return false;
    const std::optional<time_t> seconds = FromDosDateTime(date);
    if (!seconds.has_value()) return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {*seconds, 0}};
    return ::futimens(handle, times) == 0;
  }

  int GetFileAttr(int handle) override {
    struct stat st;
    if (!handles_.contains(handle) || ::fstat(handle, &st) != 0) return -1;
    return AttributesFrom(st, kept_attrib_.Through(handle, st));
  }

  std::int64_t GetFileSize(int handle) override {
    struct stat st;
    if (!handles_.contains(handle) || ::fstat(handle, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
  }

  bool FileExists(const std::string& path) override {
    const std::optional<Target> target = Resolve(path);
    return target.has_value() && target->IsFile();
  }

  bool DeleteFile(const std::string& path) override {
    const std::optional<Target> target = Resolve(path);
    if (!target.has_value() || target->path.trailing_separator) return false;
    const std::string& host = target->host;
    if (target->link) {
      // The link itself goes; one to a folder is removed as a folder (RemoveDir).
      if (target->IsFolderLink()) return false;
    } else if (!target->IsEntry() || IsReadOnly(target->st)) {
      return false;
    }
    return InFolderOf(host, [&] { return ::unlink(host.c_str()); }) == 0;
  }

  bool CreateDir(const std::string& path) override {
    const std::optional<Target> target = Resolve(path);
    if (!target.has_value() || target->exists || target->link || target->IsRoot()) return false;
    const std::string& host = target->host;
    return InFolderOf(host, [&] { return ::mkdir(host.c_str(), 0777); }) == 0;
  }

  bool RemoveDir(const std::string& path) override {
    const std::optional<Target> target = Resolve(path);
    if (!target.has_value() || !target->IsFolder() || target->IsRoot()) return false;
    const std::string& host = target->host;
    // A link to a folder goes as itself; what it leads to stays as it is.
    if (target->link) return InFolderOf(host, [&] { return ::unlink(host.c_str()); }) == 0;
    if (IsReadOnly(target->st)) return false;
    return InFolderOf(host, [&] { return ::rmdir(host.c_str()); }) == 0;
  }

  int GetAttr(const std::string& path) override {
    const std::optional<Target> target = Resolve(path);
    if (!target.has_value() || (!target->exists && !target->link)) return -1;
    if (target->path.trailing_separator && !target->IsFolder()) return -1;
    if (target->link) return LinkAttributes(target->exists ? &target->st : nullptr);
    return AttributesOf(target->host, target->st);
  }

  bool SetAttr(const std::string& path, int attr) override {
    const std::optional<Target> target = Resolve(path);
    if (!target.has_value() || !target->exists) return false;
    if (target->path.trailing_separator && !S_ISDIR(target->st.st_mode)) return false;
    // A link keeps no attributes of its own here (Linux gives a link no mode and no user.*
    // attributes), and its target is not the link's to change.
    if (target->link) return false;
    const std::string& host = target->host;
    const mode_t mode = target->st.st_mode & 07777;
    const mode_t wanted = (attr & kAttrReadOnly) != 0 ? (mode & ~kAnyWrite)
                          : (mode & kAnyWrite) != 0   ? mode
                                                      : (mode | S_IWUSR);
    const int bits = attr & kStoredBits;
    const int default_bits = S_ISDIR(target->st.st_mode) ? 0 : kAttrArchive;
    // Most calls ask for what is there already (a copied file's archive bit): one read.
    if (HoldsDosAttrib(host, bits, default_bits)) {
      return wanted == mode || ::chmod(host.c_str(), wanted) == 0;
    }
    // The kernel lets only a writer change user.* attributes: write them while writable.
    if ((mode & kAnyWrite) == 0) (void)::chmod(host.c_str(), mode | S_IWUSR);
    bool ok = WriteDosAttrib(host, bits, default_bits);
    if (::chmod(host.c_str(), wanted) != 0) ok = false;
    return ok;
  }

  int FindFirst(const std::string& pattern, int mask, SearchRec& rec) override {
    rec.handle = -1;
    const auto [folder_text, name_pattern] = SplitPattern(pattern);
    if (name_pattern.empty()) return kErrorFileNotFound;
    const std::optional<Target> folder = Resolve(folder_text);
    if (!folder.has_value() || !folder->IsFolder()) return kErrorPathNotFound;
    const ListingFilter filter{name_pattern,
                               ~mask & (kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory)};
    listings_.Begin();
    const std::size_t dots = ListDots(*folder, filter);
    if (!ListNames(*folder, filter)) return kErrorPathNotFound;
    SortByName(listings_.Added().subspan(dots));
    return listings_.Open(rec);
  }

  int FindNext(SearchRec& rec) override { return listings_.Next(rec); }

  void FindClose(SearchRec& rec) override { listings_.Close(rec); }

  std::int64_t DiskSize(char drive) override {
    Refresh();
    if (!drives_.HasMedium(drive)) return -1;
    struct statvfs fs;
    if (::statvfs(drives_.RootOf(drive).c_str(), &fs) != 0) return -1;
    return static_cast<std::int64_t>(fs.f_blocks) * static_cast<std::int64_t>(fs.f_frsize);
  }

  std::string GetCurrentDir() override {
    Refresh();
    const std::string& dir = drive_dirs_[Index(current_drive_)];
    return dir.empty() ? std::string{current_drive_, ':', '\\'} : dir;
  }

  std::string GetDriveDir(char drive) override {
    Refresh();
    return DriveDir(drive);
  }

  bool SetCurrentDir(const std::string& path) override {
    const std::optional<Target> target = Resolve(path);
    if (!target.has_value() || !target->IsFolder()) return false;
    if (::access(target->host.c_str(), X_OK) != 0) return false;
    drive_dirs_[Index(target->path.drive)] = target->IsRoot() ? "" : target->path.Text();
    current_drive_ = target->path.drive;
    return true;
  }

  std::string ProgramPath() override {
    Refresh();
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    if (length <= 0) return "";
    return drives_.WindowsPathOf(std::string(buffer.data(), static_cast<std::size_t>(length)),
                                 names_);
  }

  bool GetFileIdentity(const std::string& path, FileIdentity& id) override {
    const std::optional<Target> target = Resolve(path);
    if (!target.has_value() || !target->IsFile()) return false;
    id.volume = static_cast<std::uint64_t>(target->st.st_dev);
    id.index = static_cast<std::uint64_t>(target->st.st_ino);
    return true;
  }

  // The extras of file_system_posix.h.

  // The drive table is read again on next use, so that resetting makes no default folder.
  void Reset() { loaded_ = false; }

  // Through the drive's resolved root rather than its dosdevices entry, for readers.
  // The regular file that the dosdevices entry of `drive` names, or nullopt.
  std::optional<HostDriveImage> DriveImage(char drive) {
    Refresh();
    if (!IsLetter(drive)) return std::nullopt;
    const std::string& entry = drives_.EntryOf(drive);
    struct stat st;
    if (entry.empty() || ::stat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return std::nullopt;
    }
    return HostDriveImage{entry, static_cast<std::uint64_t>(st.st_dev),
                          static_cast<std::uint64_t>(st.st_ino),
                          static_cast<std::int64_t>(st.st_size)};
  }

  std::string HostPathOf(const std::string& windows_path) {
    const std::optional<Target> target = Resolve(windows_path);
    if (!target.has_value()) return "";
    const std::string entry = drives_.RootOf(target->path.drive);
    char* resolved = ::realpath(entry.c_str(), nullptr);
    if (resolved == nullptr) return target->host;
    std::string root(resolved);
    ::free(resolved);
    std::string rest = target->host.substr(entry == "/" ? 0 : entry.size());
    if (root == "/") return rest.empty() ? "/" : rest;
    return root + rest;
  }

  std::string WindowsPathOf(const std::string& host_path) {
    Refresh();
    return drives_.WindowsPathOf(host_path, names_);
  }

  std::string DosDevices() {
    Refresh();
    return drives_.dosdevices();
  }

  std::uint64_t HostListings() const { return names_.listings(); }

 private:
  static bool IsLetter(char drive) {
    return (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  }
  static char Upper(char drive) {
    return drive >= 'a' && drive <= 'z' ? static_cast<char>(drive - 'a' + 'A') : drive;
  }
  // Callers pass letters only.
  static std::size_t Index(char drive) { return static_cast<std::size_t>(Upper(drive) - 'A'); }

  // Starts over when the dosdevices variable has changed since the drive table was read.
  void Refresh() {
    // Every call passes here: the variable is compared where it lies, without a copy.
    const char* value = ::getenv(posix::kDosDevicesVariable);
    const bool unchanged =
        value != nullptr ? variable_.has_value() && *variable_ == value : !variable_.has_value();
    if (loaded_ && unchanged) return;
    loaded_ = true;
    variable_ = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    drives_ = DriveMap(posix::DosDevicesFromEnvironment());
    names_.Clear();
    drive_dirs_.fill("");
    current_drive_ = 'C';
    const std::optional<WindowsPath> here = ParseWindowsPath(
        drives_.WindowsPathOf(CurrentHostDir(), names_), 'C', [](char) { return std::string(); });
    if (here.has_value()) {
      current_drive_ = here->drive;
      if (!here->parts.empty()) drive_dirs_[Index(current_drive_)] = here->Text();
    }
  }

  std::string DriveDir(char drive) {
    if (!IsLetter(drive) || !drives_.HasMedium(drive)) return "";
    const std::string& dir = drive_dirs_[Index(drive)];
    return dir.empty() ? std::string{Upper(drive), ':', '\\'} : dir;
  }

  // Finds `path` on the host: every folder on the way must exist; the last name may be
  // missing (then `exists` is false and the name is kept as given).
  std::optional<Target> Resolve(const std::string& path) {
    Refresh();
    std::optional<WindowsPath> parsed =
        ParseWindowsPath(path, current_drive_, [this](char drive) { return DriveDir(drive); });
    if (!parsed.has_value()) return std::nullopt;

    Target target;
    target.path = std::move(*parsed);
    if (ResolveAsSpelled(target)) return target;
    if (!drives_.HasMedium(target.path.drive)) return std::nullopt;
    target.host = drives_.RootOf(target.path.drive);
    bool found = true;
    for (std::size_t i = 0; i < target.path.parts.size(); ++i) {
      const std::string name = Cp437ToUtf8(target.path.parts[i]);
      const std::optional<std::string> host_name = names_.Find(target.host, name);
      if (host_name.has_value()) {
        target.host = Join(target.host, *host_name);
      } else if (i + 1 == target.path.parts.size()) {
        target.host = Join(target.host, name);
        found = false;
      } else {
        return std::nullopt;
      }
    }
    if (found) target.Look();
    return target;
  }

  // Resolve's common case in one or a few system calls: the path as spelled, through the
  // drive's dosdevices entry, every folder on the way there as spelled. The kernel follows the
  // entry on every call, so a drive pointed elsewhere is seen at once, and a name found as
  // spelled is the one the case-blind walk takes first. Returns false, leaving the walk to
  // Resolve, for anything else: a folder on the way spelled otherwise or missing, a drive
  // without entry or medium, an unmapped Z:, a host error.
  bool ResolveAsSpelled(Target& target) {
    const std::string& entry = drives_.EntryOf(target.path.drive);
    if (entry.empty()) return false;
    if (target.path.parts.empty()) {
      if (::stat(entry.c_str(), &target.st) != 0 || !S_ISDIR(target.st.st_mode)) return false;
      target.host = entry;
      target.exists = true;
      return true;
    }
    std::size_t parent_length = 0;
    std::string host = SpelledHostPath(entry, target.path, &parent_length);

    struct stat st;
    if (::lstat(host.c_str(), &st) == 0) {
      // As the walk does: the name counts as found, and a link is looked at through.
      target.link = S_ISLNK(st.st_mode);
      target.exists = !target.link || ::stat(host.c_str(), &st) == 0;
      if (target.exists) target.st = st;
      target.host = std::move(host);
      return true;
    }
    if (errno != ENOENT) return false;
    // The last name is missing as spelled; its folder must be there for this to be the case.
    const std::string dir = host.substr(0, parent_length);
    struct stat dir_st;
    if (::stat(dir.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode)) return false;
    const std::optional<std::string> other =
        names_.FindOtherCase(dir, dir_st, host.substr(parent_length + 1));
    if (other.has_value()) {
      target.host = Join(dir, *other);
      target.Look();
    } else {
      target.host = std::move(host);
      target.exists = false;
    }
    return true;
  }

  // The host path of `path` as spelled, through the drive's dosdevices `entry`; the length of
  // its folder part goes to `parent_length`.
  static std::string SpelledHostPath(const std::string& entry, const WindowsPath& path,
                                     std::size_t* parent_length = nullptr) {
    // Room for the names as spelled (code page 437 letters above 127 grow in UTF-8).
    std::size_t spelled = entry.size();
    for (const std::string& part : path.parts) spelled += 1 + part.size();
    std::string host;
    host.reserve(spelled);
    host = entry;
    for (const std::string& part : path.parts) {
      if (parent_length != nullptr) *parent_length = host.size();
      host += '/';
      host += Cp437ToUtf8(part);
    }
    return host;
  }

  // Opens the path as spelled first: where that name is there, it is the one the case-blind
  // walk takes first, and the open with the fstat after it is the whole look-up (links on the
  // way and a link as the last name are followed, as reading does). Only when that open fails
  // does the full look-up run. A folder, FIFO or device under the name is refused by the fstat
  // (O_NONBLOCK keeps the open of a FIFO from waiting for a writer); read-only is the mode
  // the open handle shows.
  int Open(const std::string& path, Access access) {
    const int flags =
        (access == Access::kRead ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    Refresh();
    const std::optional<WindowsPath> parsed =
        ParseWindowsPath(path, current_drive_, [this](char drive) { return DriveDir(drive); });
    if (!parsed.has_value()) return -1;
    const std::string& entry = drives_.EntryOf(parsed->drive);
    if (!entry.empty() && !parsed->parts.empty() && !parsed->trailing_separator) {
      const int fd = ::open(SpelledHostPath(entry, *parsed).c_str(), flags);
      if (fd >= 0) return Adopt(fd, access) ? fd : -1;
    }
    const std::optional<Target> target = Resolve(path);
    if (!target.has_value() || !target->IsFile()) return -1;
    const int fd = ::open(target->host.c_str(), flags);
    if (fd < 0 || !Adopt(fd, access)) return -1;
    return fd;
  }

  // Create's common case: a name that its folder holds in no spelling, made with O_EXCL as
  // spelled (a look at the folder, the kept listing brought up to date, the open). Returns the
  // handle, or -1 leaving the case to the full Create: the name there in some spelling or
  // taken meanwhile, a folder on the way missing or spelled otherwise, a read-only folder, a
  // host error.
  int CreateFreshName(const std::string& path) {
    Refresh();
    const std::optional<WindowsPath> parsed =
        ParseWindowsPath(path, current_drive_, [this](char drive) { return DriveDir(drive); });
    if (!parsed.has_value() || parsed->parts.empty() || parsed->trailing_separator) return -1;
    const std::string& entry = drives_.EntryOf(parsed->drive);
    if (entry.empty()) return -1;
    std::size_t parent_length = 0;
    const std::string host = SpelledHostPath(entry, *parsed, &parent_length);
    const std::string dir = host.substr(0, parent_length);
    struct stat dir_st;
    if (::stat(dir.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode)) return -1;
    if (names_.FindOtherCase(dir, dir_st, host.substr(parent_length + 1)).has_value()) return -1;
    const int fd =
        ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    handles_[fd] = Access::kReadWrite;
    return fd;
  }

  // Makes `host`, a name found free, as a new file: a regular one (nothing to block on) with
  // no stored attribute bits, so ready as it is. A read-only folder takes it as on Windows.
  // Returns the handle, or -1 with errno (EEXIST: the name was taken meanwhile).
  int CreateExclusive(const std::string& host) {
    int fd = -1;
    (void)InFolderOf(host, [&] {
      fd =
          ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
      return fd >= 0 ? 0 : -1;
    });
    if (fd >= 0) handles_[fd] = Access::kReadWrite;
    return fd;
  }

  // Keeps `fd` as a handle when it is a regular file, and for `access` kReadWrite one that is
  // not read-only; else closes it. O_NONBLOCK, which the opens pass so that a FIFO put in the
  // file's place cannot block them, stays set: it has no effect on a regular file.
  bool Adopt(int fd, Access access) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (access == Access::kReadWrite && IsReadOnly(st))) {
      ::close(fd);
      return false;
    }
    handles_[fd] = access;
    return true;
  }

  // ---- FindFirst's steps ---------------------------------------------------------------------

  // What a listing takes: names that match `pattern`, entries with none of the `excluded` bits.
  struct ListingFilter {
    const std::string& pattern;
    int excluded;
  };

  // Adds `name` to the listing begun when its attributes pass the filter: those of a link
  // (`link_attr`, non-zero) or else the ones `host` has; its size and date come from `st`.
  void AddListed(const std::string& name, const std::string& host, const struct stat& st,
                 const ListingFilter& filter, int link_attr = 0) {
    const int attr = link_attr != 0 ? link_attr : AttributesOf(host, st);
    if ((attr & filter.excluded) != 0) return;
    SearchRec& entry = listings_.Add();
    entry.name = name;
    entry.attr = attr;
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    entry.time = ToDosDateTime(st.st_mtime);
  }

  // "." and ".." of a subfolder, as far as the filter takes them (the root has neither).
  // Returns how many were added.
  std::size_t ListDots(const Target& folder, const ListingFilter& filter) {
    if (folder.IsRoot()) return 0;
    if (MatchesPattern(filter.pattern, ".")) AddListed(".", folder.host, folder.st, filter);
    const std::string parent = folder.host.substr(0, folder.host.find_last_of('/'));
    struct stat parent_st;
    if (MatchesPattern(filter.pattern, "..") &&
        ::stat(parent.empty() ? "/" : parent.c_str(), &parent_st) == 0) {
      AddListed("..", parent.empty() ? "/" : parent, parent_st, filter);
    }
    return listings_.Added().size();
  }

  // The folder's entry `host_name` under its Windows name. The name is matched first: only an
  // entry it lets through is looked at on the host. A link is listed as the link it is, with
  // the size and date of what it leads to, if anything.
  void ListHostEntry(const Target& folder, const std::string& host_name,
                     const ListingFilter& filter) {
    const std::string name = names_.WindowsName(folder.host, folder.st, host_name);
    if (!MatchesPattern(filter.pattern, name)) return;
    const std::string host = Join(folder.host, host_name);
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) return;
    if (S_ISLNK(st.st_mode)) {
      struct stat target;
      const bool leads = ::stat(host.c_str(), &target) == 0;
      AddListed(name, host, leads ? target : st, filter, LinkAttributes(leads ? &target : nullptr));
      return;
    }
    AddListed(name, host, st, filter);
  }

  // The folder's entries other than "." and "..". A pattern without * or ? is one name: its
  // spellings come from the kept listing the case-blind lookup uses, with the host name an
  // alias of that spelling stands for; any other pattern reads the whole folder. Returns false
  // when the folder cannot be read.
  bool ListNames(const Target& folder, const ListingFilter& filter) {
    if (filter.pattern.find_first_of("*?") == std::string::npos) {
      const std::optional<std::vector<std::string>> spellings =
          names_.Spellings(folder.host, folder.st, Cp437ToUtf8(filter.pattern));
      if (!spellings.has_value()) return false;
      for (const std::string& host_name : *spellings) ListHostEntry(folder, host_name, filter);
      if (const std::optional<std::string> aliased =
              names_.FindAlias(folder.host, folder.st, filter.pattern)) {
        ListHostEntry(folder, *aliased, filter);
      }
      return true;
    }
    const ScopedDir stream(::opendir(folder.host.c_str()), &::closedir);
    if (stream == nullptr) return false;
    while (const dirent* entry = ::readdir(stream.get())) {
      const std::string host_name = entry->d_name;
      if (host_name != "." && host_name != "..") ListHostEntry(folder, host_name, filter);
    }
    return true;
  }

  // By name without regard to case, as NTFS lists; names equal so by their bytes.
  static void SortByName(std::span<SearchRec> entries) {
    std::sort(entries.begin(), entries.end(), [](const SearchRec& a, const SearchRec& b) {
      const std::string ua = AsciiUpper(a.name);
      const std::string ub = AsciiUpper(b.name);
      return ua != ub ? ua < ub : a.name < b.name;
    });
  }

  bool loaded_ = false;
  std::optional<std::string> variable_;
  DriveMap drives_;
  HostNames names_;
  char current_drive_ = 'C';
  std::array<std::string, 26> drive_dirs_;  // "" for the root
  std::unordered_map<int, Handle> handles_;
  KeptDosAttrib kept_attrib_;
  ListingTable listings_;
};

PosixFileSystem& Posix() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace

FileSystem& BackendFileSystem() { return Posix(); }
std::optional<HostDriveImage> BackendDriveImage(char drive) { return Posix().DriveImage(drive); }

void ResetPosixFileSystem() { Posix().Reset(); }
std::string DosDevicesDir() { return Posix().DosDevices(); }
std::string HostPathOf(const std::string& windows_path) { return Posix().HostPathOf(windows_path); }
std::string WindowsPathOf(const std::string& host_path) { return Posix().WindowsPathOf(host_path); }
std::uint64_t HostFolderListings() { return Posix().HostListings(); }

}  // namespace platform
