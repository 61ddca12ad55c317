// The file services the setup program stands on, with Windows semantics.
//
// Every path here is a Windows path as a single-byte string ("C:\TABRIVAN\INSTALL.EXE",
// "A:\", "DISK", "C:DISK"); backends turn them into host paths. Failures come back as result
// codes: a negative handle or count, false, or -1. Nothing here throws.
//
// Files() is the service in use. Tests install a wrapper (see testing/fault_file_system.h)
// with SetFiles() and restore the previous one afterwards. The file services are for the GUI
// thread only: no call may come from another thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// File attribute bits, as Windows and MS-DOS number them.
inline constexpr int kAttrReadOnly = 1;
inline constexpr int kAttrHidden = 2;
inline constexpr int kAttrSystem = 4;
inline constexpr int kAttrVolume = 8;
inline constexpr int kAttrDirectory = 16;
inline constexpr int kAttrArchive = 32;
// The listing mask that takes every file and folder, hidden and system ones included.
inline constexpr int kAttrAnyFile = 63;
// A link (a symbolic link, or a junction on Windows): reported by listings and GetAttr beside
// the bits above, whatever the mask, with kAttrDirectory when it is a link to a folder. It is
// outside kAttrAnyFile, selects nothing in a mask, and is never set by SetAttr.
inline constexpr int kAttrReparsePoint = 0x400;

// What a call returns when it fails:
//  - OpenRead, OpenReadWrite, Create, CreateNew: a negative handle; for CreateNew kNameTaken
//    when the name is taken, another negative value for any other failure.
//  - Seek, Read, Write, GetFileSize, DiskSize: -1.
//  - GetAttr, GetFileAttr: a negative value. GetFileDate: kNoDate.
//  - Close, SetFileDate, FileExists, DeleteFile, CreateDir, RemoveDir, SetAttr, SetCurrentDir,
//    GetFileIdentity: false.
//  - GetDriveDir, ProgramPath: "".
//  - FindFirst, FindNext: a listing code below, as Windows numbers its errors. A backend may
//    pass on another non-zero Windows error (5, access denied); callers test for 0 and treat
//    every other value as "no entry", naming a code only where they act on it.
// What CreateNew returns when the name is taken: something of that name is there already.
inline constexpr int kNameTaken = -2;
// FindFirst: nothing in the folder matches the pattern and mask, or the pattern has no name.
inline constexpr int kErrorFileNotFound = 2;
// FindFirst: the pattern's folder is missing, is no folder, or cannot be read.
inline constexpr int kErrorPathNotFound = 3;
// FindNext: the record names no open listing (never opened, closed, or its drive taken out).
inline constexpr int kErrorInvalidHandle = 6;
// FindNext: the listing has given its last entry.
inline constexpr int kErrorNoMoreFiles = 18;
// FindFirst, FindNext: the drive cannot be read (no medium).
inline constexpr int kErrorNotReady = 21;

// An MS-DOS date and time: date in the high 16 bits, time in the low 16, local time.
// -1 stands for "no valid date".
using DosDateTime = std::int32_t;
inline constexpr DosDateTime kNoDate = -1;

// The fields of an MS-DOS date and time, for file services that store dates their own way.
struct DosDateFields {
  int year = 1980;  // 1980 to 2107
  int month = 1;    // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;  // even, 0 to 58
};
// The years an MS-DOS date can hold.
inline constexpr int kFirstDosYear = 1980;
inline constexpr int kLastDosYear = 2107;
// The MS-DOS date and time of `fields`; a year outside kFirstDosYear to kLastDosYear has none
// (kNoDate). Seconds are packed in two-second steps (an odd second rounds down); the other
// fields are packed as given, cut to their bits, unchecked.
DosDateTime PackDosDateTime(const DosDateFields& fields);
// The fields of `value` as its bits give them, whether or not they name a real moment.
DosDateFields UnpackDosDateTime(DosDateTime value);
// The fields of `value`, or nullopt when it names no real moment: a month of 0 or 13, a day
// the month lacks (30 February), an hour of 24 and on, a minute or second of 60 and on.
std::optional<DosDateFields> SplitDosDateTime(DosDateTime value);

// One entry of a folder listing, and the listing's own state. A listing is opened by
// FindFirst, advanced by FindNext and must be closed by FindClose.
struct SearchRec {
  std::string name;       // the entry's name, without its folder
  int attr = 0;           // attribute bits
  std::int64_t size = 0;  // bytes, 0 for a folder
  DosDateTime time = 0;   // last-write date
  int handle = -1;        // the listing, owned by the file service
};

// What makes a file itself: device and inode on POSIX, volume and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Links. A link met as the last name of a path that is created, deleted, dated or given
// attributes is a name of its own: DeleteFile removes a link listed as a file (a dangling
// link included) and RemoveDir one listed as a folder, never what it leads to; Create
// replaces a link with a new regular file, writing nothing through it; SetAttr changes
// neither a link nor its target. Links on the way to that name (a drive, the install folder)
// are followed, and reading follows a link as it follows a folder on the way.
//
// Read-only folders, as on Windows: the read-only attribute of a folder keeps it from being
// removed, but files and folders are made and deleted inside it as in any other.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opening and creating. Each returns a handle >= 0, or a negative value on failure.
  // OpenRead and OpenReadWrite open an existing file and let others read and write it too;
  // a read-only file cannot be opened for writing. Create makes a new file or empties an
  // existing one, which then carries the archive bit alone; it fails for a read-only file
  // and for a folder.
  virtual int OpenRead(const std::string& path) = 0;
  virtual int OpenReadWrite(const std::string& path) = 0;
  virtual int Create(const std::string& path) = 0;
  // Create for a name its folder holds in no spelling: makes the file as Create does and
  // returns its handle. Where something of that name is there (a file, a folder, a link),
  // nothing is changed and the result is kNameTaken; any other failure gives another negative
  // value.
  virtual int CreateNew(const std::string& path) = 0;

  // Moves the position to `offset` bytes from the start. Returns the new position or -1.
  virtual std::int64_t Seek(int handle, std::int64_t offset) = 0;
  // Read and Write return the count done (fewer than asked at the end of a file), or -1.
  virtual int Read(int handle, void* buffer, int count) = 0;
  virtual int Write(int handle, const void* buffer, int count) = 0;
  // Returns false when the close failed (data may not have reached the disk).
  virtual bool Close(int handle) = 0;

  // The last-write date of an open file, or kNoDate. SetFileDate reports success.
  virtual DosDateTime GetFileDate(int handle) = 0;
  virtual bool SetFileDate(int handle, DosDateTime date) = 0;
  // The attribute bits of an open file, as GetAttr gives them for its name now, or a negative
  // value on failure.
  virtual int GetFileAttr(int handle) = 0;
  // The size in bytes of an open file now, or -1 on failure.
  virtual std::int64_t GetFileSize(int handle) = 0;

  // True for an existing file; a folder of that name does not count.
  virtual bool FileExists(const std::string& path) = 0;
  // Each reports success. DeleteFile fails for a read-only file, RemoveDir for a folder that
  // is read-only or not empty.
  virtual bool DeleteFile(const std::string& path) = 0;
  virtual bool CreateDir(const std::string& path) = 0;
  virtual bool RemoveDir(const std::string& path) = 0;

  // Attribute bits of a file or folder, or a negative value on failure. For a link, its own:
  // kAttrReparsePoint among them, and kAttrDirectory for a link to a folder.
  virtual int GetAttr(const std::string& path) = 0;
  // Sets read-only, hidden, system and archive; the folder bit is ignored. Fails for a link.
  virtual bool SetAttr(const std::string& path, int attr) = 0;

  // Folder listing. `pattern` is a folder followed by a name pattern with * and ?
  // ("A:\*.*", "A:\SUB\*.*"); `mask` selects which hidden, system and folder entries are
  // listed (kAttrAnyFile: all). A subfolder lists "." and ".." first, the root does not.
  // FindFirst and FindNext return 0 with `rec` filled, or a listing code (kErrorFileNotFound,
  // ...) when there is no (further) entry. FindClose may be called on any record, also after a
  // failed FindFirst.
  virtual int FindFirst(const std::string& pattern, int mask, SearchRec& rec) = 0;
  virtual int FindNext(SearchRec& rec) = 0;
  virtual void FindClose(SearchRec& rec) = 0;

  // Total size in bytes of the drive with that letter, or -1 when it cannot be read.
  virtual std::int64_t DiskSize(char drive) = 0;

  // The current drive and folder ("C:\WORK", "A:\"). Windows keeps one current folder per
  // drive; relative ("DISK") and drive-relative ("C:DISK") paths resolve against them.
  virtual std::string GetCurrentDir() = 0;
  // The current folder of one drive, or "" when the drive does not exist or has no medium.
  virtual std::string GetDriveDir(char drive) = 0;
  // Makes `path` the current folder, and its drive the current drive. Reports success.
  virtual bool SetCurrentDir(const std::string& path) = 0;

  // The full Windows path of the running program's own file; a folder or file name that the
  // program's code page cannot spell is given by its short (8.3) name. "" when the path has no
  // spelling the program can use (a name without a short name).
  virtual std::string ProgramPath() = 0;

  // The ground of the folder helpers' same-file test (paths.h): fills `id` for an existing file
  // (not a folder) so that two paths give equal identities exactly when they name one file, through
  // any drive, case or link. Returns false when there is no such file. A service that cannot tell
  // keeps this default.
  virtual bool GetFileIdentity(const std::string& path, FileIdentity& id) {
    (void)path;
    (void)id;
    return false;
  }
};

// The file service in use: the platform's own unless a test has installed another one.
FileSystem& Files();
// Installs `fs` (not owned) as the service in use, or the platform's own for nullptr.
// Returns the one in use before.
FileSystem* SetFiles(FileSystem* fs);
// The platform's own file service, whatever is installed.
FileSystem& NativeFiles();

}  // namespace platform
