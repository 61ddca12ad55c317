// A file service held wholly in memory, for tests and fuzz targets that run the code on files
// many thousands of times and would spend most of it in the host's file system.
//
//   platform::testing::MemoryFileSystem memory;
//   memory.AddDrive('C');                              // an empty C:, current
//   memory.WriteFile("C:\\SET\\DISK2.BIN", bytes, date);
//   platform::FileSystem* previous = platform::SetFiles(&memory);
//   ... run the code under test ...
//   platform::SetFiles(previous);
//   EXPECT_EQ(*memory.FileBytes("C:\\OUT\\SCORE.OVR"), "...");
//
// It keeps the Windows semantics of the POSIX backend: paths are resolved by
// ParseWindowsPath, so the same names are refused and the same ".." and trailing-dot rules
// apply; names are found without regard to ASCII case and kept as spelled; read-only files
// cannot be opened for writing, created over or deleted, and read-only folders cannot be
// removed; a listing is a snapshot of its start, "." and ".." first in a subfolder, sorted by
// name without regard to case; each drive has its own current folder; handles and listings
// are numbers only this service gave out. A file deleted while open stays readable through
// its handles, as on the host.
//
// What it does not model: there is no clock, so a date is the last one set (SetFileDate, or
// the test's WriteFile and MakeDir) and kNoDate until then; Create makes a file anew without
// one. Files do not count against the disk size, which DiskSize reports; only a single file
// cannot grow past it (the write fails as on a full disk). ProgramPath is whatever
// SetProgramPath set ("" before).
//
// It does not install itself: SetFiles() it, or wrap it in a FaultFileSystem.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/listing_table.h"
#include "platform/files/windows_path.h"

namespace platform::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  // A medium's size unless told otherwise: a hard disk of the time.
  static constexpr std::int64_t kDefaultDiskSize = std::int64_t{512} << 20;

  // No drive yet; C: is the current drive.
  MemoryFileSystem();
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // ---- Drives -----------------------------------------------------------------------------
  // Letters in either case; calls with anything else do nothing.

  // Puts a new, empty medium of `disk_size` bytes in drive `letter`, making the drive when
  // there is none. A medium that was in it goes with its files (a swapped floppy); the
  // drive's current folder stays as it was, as the POSIX backend keeps it.
  void AddDrive(char letter, std::int64_t disk_size = kDefaultDiskSize);
  // Takes the medium out: the drive exists, but nothing on it can be found or made, DiskSize
  // is -1 and GetDriveDir "".
  void RemoveMedium(char letter);
  // The drive no longer exists.
  void RemoveDrive(char letter);
  // DiskSize of the drive reports `bytes` while it has a medium.
  void SetDiskSize(char letter, std::int64_t bytes);
  // ProgramPath reports `path`.
  void SetProgramPath(std::string path);

  // ---- The test's own hands -----------------------------------------------------------------
  // By Windows path, resolved as the service resolves it, and without the read-only rules.

  // Makes the folder and those on the way, with `date`. False when a file is in the way or
  // the path names no place on a drive with a medium.
  bool MakeDir(std::string_view path, DosDateTime date = kNoDate);
  // Makes or replaces a file with `bytes`, the archive bit alone and `date`, making the
  // folders on the way with that date. An existing file keeps its name, its identity and its
  // handles.
  bool WriteFile(std::string_view path, std::string_view bytes, DosDateTime date = kNoDate);
  // The bytes of a file, to read or change in place, or nullptr when there is no such file.
  std::string* FileBytes(std::string_view path);
  // Removes a file, or a folder with all it holds, whatever their attributes; not a root.
  bool Remove(std::string_view path);

  // One file or folder, as Tree() lists it.
  struct Entry {
    std::string path;  // "C:\OUT\SCORE.OVR", spelled as kept
    int attr = 0;
    std::int64_t size = 0;  // 0 for a folder
    DosDateTime date = kNoDate;
    bool operator==(const Entry&) const = default;
  };
  // Every file and folder on the drives with a medium, drive by drive, each folder before
  // what it holds and the names in listing order. The roots are not listed.
  std::vector<Entry> Tree() const;

  // Files opened and not yet closed, and listings begun and not yet closed.
  int OpenHandles() const;
  int OpenListings() const;

  // ---- FileSystem ---------------------------------------------------------------------------

  int OpenRead(const std::string& path) override;
  int OpenReadWrite(const std::string& path) override;
  int Create(const std::string& path) override;
  int CreateNew(const std::string& path) override;
  std::int64_t Seek(int handle, std::int64_t offset) override;
  int Read(int handle, void* buffer, int count) override;
  int Write(int handle, const void* buffer, int count) override;
  bool Close(int handle) override;
  DosDateTime GetFileDate(int handle) override;
  bool SetFileDate(int handle, DosDateTime date) override;
  int GetFileAttr(int handle) override;
  std::int64_t GetFileSize(int handle) override;
  bool FileExists(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool CreateDir(const std::string& path) override;
  bool RemoveDir(const std::string& path) override;
  int GetAttr(const std::string& path) override;
  bool SetAttr(const std::string& path, int attr) override;
  int FindFirst(const std::string& pattern, int mask, SearchRec& rec) override;
  int FindNext(SearchRec& rec) override;
  void FindClose(SearchRec& rec) override;
  std::int64_t DiskSize(char drive) override;
  std::string GetCurrentDir() override;
  std::string GetDriveDir(char drive) override;
  bool SetCurrentDir(const std::string& path) override;
  std::string ProgramPath() override;
  bool GetFileIdentity(const std::string& path, FileIdentity& id) override;

 private:
  struct Node;
  // Orders names by their bytes with ASCII letters in upper case: names equal but for case
  // are one name, and the order is the listing's.
  struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Folder = std::map<std::string, std::shared_ptr<Node>, NameLess>;

  // A file or a folder. Handles share a file with its folder, so that one deleted while open
  // lives on until closed.
  struct Node {
    int attr = kAttrArchive;  // kAttrDirectory among them for a folder
    DosDateTime date = kNoDate;
    std::uint64_t index = 0;  // unique in the service: the file's identity
    std::string bytes;        // a file's
    Folder entries;           // a folder's

    bool IsFolder() const { return (attr & kAttrDirectory) != 0; }
  };

  struct Drive {
    bool exists = false;
    std::shared_ptr<Node> root;  // nullptr: no medium
    std::int64_t size = 0;
    std::uint64_t volume = 0;  // unique per medium
    std::string dir;           // the current folder, "" for the root
  };

  // A path found on a drive: every folder on the way exists; the last name may be missing.
  struct Target {
    const WindowsPath* path = nullptr;  // kept by Parse until its next few parses
    Drive* drive = nullptr;
    Node* folder = nullptr;  // the folder that holds the last name; nullptr for a root
    Node* node = nullptr;    // what the path names, nullptr when missing

    bool IsRoot() const { return path->parts.empty(); }
    bool IsFolder() const { return node != nullptr && node->IsFolder(); }
    bool IsFile() const {
      return node != nullptr && !node->IsFolder() && !path->trailing_separator;
    }
    const std::string& Name() const { return path->parts.back(); }
  };

  struct OpenFile {
    std::shared_ptr<Node> file;  // nullptr: a free slot
    std::int64_t position = 0;
    bool writable = false;
    std::int64_t limit = 0;  // the disk's size when opened
  };

  // A parse kept for reuse.
  struct Parsed {
    std::string text;  // "" for none: no path is empty
    WindowsPath path;
    std::uint64_t used = 0;  // when last parsed or reused
  };

  Drive* DriveOf(char letter);  // nullptr for a text that is no drive letter
  // `text` parsed as ParseWindowsPath parses it, or nullptr when it names no path. A full
  // path ("C:\...") depends on its text alone, and the code names the same few over and over
  // (a copy names its source five times): the few used last are kept and reused, so that a
  // call neither parses nor allocates again. The result lives until a few more parses.
  const WindowsPath* Parse(std::string_view text);
  std::string DriveDir(char letter);
  std::optional<Target> Resolve(std::string_view path);
  // Resolve, after making the folders on the way that are missing, dated `date`.
  std::optional<Target> ResolveMaking(std::string_view path, DosDateTime date);
  // Both: the folders on the way are made when `folder_date` is given.
  std::optional<Target> Walk(std::string_view path, std::optional<DosDateTime> folder_date);
  std::shared_ptr<Node> NewNode(int attr);
  int Open(const std::string& path, bool writable);
  // Files `file` under a free handle; writes may take it up to `limit` bytes.
  int Adopt(std::shared_ptr<Node> file, bool writable, std::int64_t limit);
  OpenFile* HandleOf(int handle);

  std::array<Drive, 26> drives_;
  char current_drive_ = 'C';
  std::string program_path_;
  std::uint64_t next_index_ = 1;
  std::uint64_t next_volume_ = 1;
  std::vector<OpenFile> handles_;
  ListingTable listings_;
  std::array<Parsed, 4> parsed_;
  std::uint64_t parses_ = 0;
  WindowsPath relative_;  // the last parse of a relative path
};

}  // namespace platform::testing
