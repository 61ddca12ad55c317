// A file service for tests that wraps another one and breaks what it is told to break.
//
//   platform::testing::TempDrives drives;
//   platform::testing::FaultFileSystem faults;       // now Files() until it goes
//   faults.FailNth(Op::kWrite, 2, "A:");             // the second write to drive A: fails
//   faults.RemoveMedium('A');                        // or: no diskette in A:
//   ... run the code under test ...
//   EXPECT_EQ(faults.Calls(Op::kCreate, "A:\\DISK2"), 1);
//
// Every call goes to the wrapped service unless a fault applies; what a fault makes of a call
// is what the service reports for a real failure (a negative handle or count, false, -1,
// kNoDate, kErrorNotReady for a listing), and the wrapped service is then not asked, except that a
// failing Close still closes the file and a short write stores the bytes it reports.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/forwarding_file_system.h"

namespace platform::testing {

// The calls a fault can be put on and that are counted.
enum class Op {
  kOpenRead,
  kOpenReadWrite,
  kCreate,  // Create and CreateNew
  kSeek,
  kRead,
  kWrite,
  kClose,
  kGetFileDate,
  kSetFileDate,
  kFileExists,
  kDeleteFile,
  kCreateDir,
  kRemoveDir,
  kGetAttr,  // GetAttr and GetFileAttr
  kSetAttr,
  kGetFileSize,
  kFindFirst,
  kFindNext,
};
inline constexpr int kOpCount = static_cast<int>(Op::kFindNext) + 1;

// Whether a counted fault hits once or stays (a full disk stays full).
enum class Repeat { kOnce, kFromThenOn };

class FaultFileSystem final : public ForwardingFileSystem {
 public:
  // Wraps `base` (nullptr: the platform's own service) and installs itself as Files(); the
  // destructor puts back the service that was in use before. Handles and listings are those
  // of `base`.
  explicit FaultFileSystem(FileSystem* base = nullptr);
  ~FaultFileSystem() override;

  // ---- Faults -------------------------------------------------------------------------------

  // Makes the n-th call of `op` (counting from 1, from now on) that concerns a path beginning
  // with `prefix` fail; with Repeat::kFromThenOn every later such call fails too. The prefix
  // is compared with the call's full Windows path ("C:\WORK\X.BIN" for "X.BIN" in C:\WORK)
  // without regard to case: "" takes every path, "A:" a drive, "C:\TABRIVAN\" a folder.
  // Calls by handle concern the path the file was opened with; FindNext the listing's
  // pattern. Only calls that the drive faults below let through are counted.
  void FailNth(Op op, int n, std::string prefix = "", Repeat repeat = Repeat::kOnce);
  // Every such call fails, from now on.
  void FailAll(Op op, std::string prefix = "") {
    FailNth(op, 1, std::move(prefix), Repeat::kFromThenOn);
  }
  // The n-th write that concerns such a path stores only its first `bytes` bytes and returns
  // that count (when it was given more).
  void ShortWriteNth(int n, int bytes, std::string prefix = "");

  // No medium in the drive: every call on it fails, open files on it included; DiskSize is
  // -1, GetDriveDir "", SetCurrentDir false.
  void RemoveMedium(char drive);
  void InsertMedium(char drive);
  // A write-protected medium: creating, writing, deleting, making and removing folders, and
  // setting attributes or dates fail; reading works.
  void WriteProtect(char drive);
  void RemoveWriteProtect(char drive);
  // DiskSize of the drive reports `bytes` (-1: cannot be read) while its medium is in.
  void SetDiskSize(char drive, std::int64_t bytes);
  // ProgramPath reports `path`.
  void SetProgramPath(std::string path);
  // Ends every fault above; the records stay.
  void ClearFaults();

  // ---- Records ------------------------------------------------------------------------------

  // How many calls of `op` were made, failed ones included: on the full path `path` (without
  // regard to case), or on every path for "".
  int Calls(Op op, std::string_view path = "") const;
  // One line per fault that hit, in order: "Write A:\DISK2: failed", "Write ...: short, 10 of
  // 4096 bytes", "Create A:\X: no medium", "DeleteFile A:\X: write-protected".
  const std::vector<std::string>& injected() const { return injected_; }
  // Files opened through the wrapper and not yet closed.
  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  // The full Windows path the wrapper files a call under.
  std::string FullPath(std::string_view path);

  // ---- FileSystem: the calls a fault or a record concerns -----------------------------------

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
  std::string GetDriveDir(char drive) override;
  bool SetCurrentDir(const std::string& path) override;
  std::string ProgramPath() override;
  bool GetFileIdentity(const std::string& path, FileIdentity& id) override;

 private:
  struct Rule {
    Op op;
    int n;
    std::string prefix;  // upper case
    Repeat repeat;
    int short_bytes;  // >= 0: a short write instead of a failure
    int seen = 0;
  };
  struct DriveState {
    bool absent = false;
    bool write_protected = false;
    std::optional<std::int64_t> size;
  };
  // What becomes of one call.
  enum class Verdict { kPass, kFail, kShort };

  // Counts the call and decides it: drive faults first, then the rules. `writes` tells
  // whether a write-protected medium refuses the call.
  enum class Writes { kNo, kYes };
  Verdict Decide(Op op, const std::string& full_path, Writes writes, int* short_bytes = nullptr);
  // Opens `path` by `open` on the wrapped service unless the call is failed, and files the
  // new handle under the full path.
  int Open(Op op, const std::string& path, Writes writes,
           int (FileSystem::*open)(const std::string&));
  DriveState* Drive(char drive);  // nullptr for a text that is no drive letter
  const DriveState* DriveOfPath(const std::string& full_path) const;
  std::string PathOfHandle(int handle) const;

  FileSystem* previous_;
  std::vector<Rule> rules_;
  std::array<DriveState, 26> drives_;
  std::optional<std::string> program_path_;
  std::map<std::pair<Op, std::string>, int> calls_;  // by op and upper-case full path
  std::array<int, kOpCount> totals_{};
  std::vector<std::string> injected_;
  std::map<int, std::string> handles_;   // open files: full path
  std::map<int, std::string> listings_;  // open listings: full pattern
};

}  // namespace platform::testing
