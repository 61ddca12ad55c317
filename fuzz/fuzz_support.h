// What the fuzz targets share: temporary drives made once per process, host files written
// cheaply, a file service that counts opens, and the check that nothing was written where it
// should not be.
//
// The drives live in a folder of their own (the sandbox) under $TMPDIR, or under /dev/shm
// when TMPDIR is unset and /dev/shm exists, so that each execution writes to memory:
//
//   <sandbox>/tabrivant-drives-XXXXXX/               the drives' root, nothing else beside it
//   <sandbox>/tabrivant-drives-XXXXXX/dosdevices/    c: and z:, links to the two folders below
//   <sandbox>/tabrivant-drives-XXXXXX/drive_c/       C:\, the one drive the code is given
//   <sandbox>/tabrivant-drives-XXXXXX/drive_z/       Z:, mapped here rather than to "/"
//
// so that every Windows path the code can name resolves inside the sandbox, and a write
// anywhere in it shows up in the tree check. The sandbox is removed at a normal exit.
//
// A failed check prints what it found and aborts: libFuzzer records the input as a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/forwarding_file_system.h"

namespace platform::testing {
class TempDrives;
}

namespace fuzz {

// Prints "check failed: <what>" and aborts. Callers build a message only on failure:
//   if (!ok) Fail("... " + detail);
[[noreturn]] void Fail(std::string_view what);
// Fail(what) when `ok` is false.
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

class Sandbox {
 public:
  // The process's one sandbox, made on first use; TABRIVANT_DOSDEVICES points into it and the
  // file service has started over on it, with C:\ current.
  static Sandbox& Get();

  // The host path of a Windows path on C: or Z:, spelled as given.
  std::string HostPath(std::string_view windows_path) const;

  // Host paths relative to the drives' root, '/'-separated ("drive_c/OUT"). MakeFolder makes
  // the folders on the way.
  void MakeFolder(std::string_view relative) const;
  std::string Host(std::string_view relative) const;

  // Writes `bytes` at offset `zero_prefix` of the host file, which is replaced: the prefix
  // is a hole that reads as zeros and costs nothing to write.
  static void WriteHostFile(const std::string& host_path, std::uint32_t zero_prefix,
                            std::string_view bytes);
  // The host file's bytes; the check fails when it cannot be read.
  static std::string ReadHostFile(const std::string& host_path);
  static void RemoveHostFile(const std::string& host_path);
  // Read-only as the file service sees it: no write permission.
  static void SetHostReadOnly(const std::string& host_path, bool read_only);

  // One entry under the drives' root: its path relative to that root, its kind, and its
  // size for a regular file. Links are not followed.
  struct Entry {
    enum class Kind { kFile, kFolder, kLink, kOther };
    std::string path;
    Kind kind = Kind::kOther;
    std::uintmax_t size = 0;
    bool operator==(const Entry&) const = default;
  };
  // Every entry under the drives' root, sorted by path. Checks first that the sandbox holds
  // nothing but that root.
  std::vector<Entry> Tree() const;
  // Removes everything inside the host folder `relative` and checks that it is then empty.
  void EmptyFolder(std::string_view relative) const;

  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

 private:
  Sandbox();
  ~Sandbox();

  std::string sandbox_;  // the folder that holds everything
  std::string root_;     // the drives' root in it
  std::unique_ptr<platform::testing::TempDrives> drives_;
};

// A file service over another one (the platform's own unless told) that counts the files it
// opened for reading and the handles it gave out and that were not closed yet. Installed as
// platform::Files() while it lives.
class CountingFiles final : public platform::ForwardingFileSystem {
 public:
  explicit CountingFiles(platform::FileSystem& base = platform::NativeFiles());
  ~CountingFiles() override;

  std::int64_t open_reads() const { return open_reads_; }
  std::int64_t open_handles() const { return open_handles_; }
  void ResetCounts() { open_reads_ = 0; }

  int OpenRead(const std::string& path) override;
  int OpenReadWrite(const std::string& path) override;
  int Create(const std::string& path) override;
  int CreateNew(const std::string& path) override;
  bool Close(int handle) override;

 private:
  platform::FileSystem* previous_;
  // A handle given out, counted while it is open.
  int Opened(int handle);
  std::int64_t open_reads_ = 0;
  std::int64_t open_handles_ = 0;
};

}  // namespace fuzz
