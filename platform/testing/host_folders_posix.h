// Host folders that refuse writes, for tests of what a full or read-only folder does to the
// programs (POSIX hosts, header only):
//
//   platform::testing::SmallTmpfs full(dir, 2 * 1024 * 1024);   // a 2 MiB file system at dir
//   if (!full.mounted()) GTEST_SKIP() << full.why();
//   full.Fill(1'600'000);  // leave less than 1.44 MB free
//
// Mounting needs root (or CAP_SYS_ADMIN); where it is not allowed the test skips with why().
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace platform::testing {

// A tmpfs of `bytes` mounted on `dir` (made if missing) for the object's life, read-only with
// ReadOnly::kYes; unmounted and the folder removed when it goes.
class SmallTmpfs {
 public:
  enum class ReadOnly { kNo, kYes };

  SmallTmpfs(const std::string& dir, long bytes, ReadOnly read_only = ReadOnly::kNo) : dir_(dir) {
    std::error_code ignored;
    std::filesystem::create_directories(dir_, ignored);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    const unsigned long flags = read_only == ReadOnly::kYes ? MS_RDONLY : 0;
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", flags, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = "cannot mount a small tmpfs at " + dir_ + " (" + std::strerror(errno) +
             "): mounting needs root";
    }
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove(dir_, ignored);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& dir() const { return dir_; }

  // Writes a file of `bytes` zero bytes named FILLER into the file system, as much as fits.
  void Fill(long bytes) const {
    std::ofstream filler(dir_ + "/FILLER", std::ios::binary);
    const std::string block(4096, '\0');
    for (long done = 0; done < bytes && filler; done += static_cast<long>(block.size())) {
      filler.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  // Fills the file system up, then gives back all but `bytes`: that much room is left.
  void FillLeaving(long bytes) const {
    Fill(1L << 40);
    std::error_code ignored;
    const auto size = std::filesystem::file_size(dir_ + "/FILLER", ignored);
    if (!ignored && size > static_cast<std::uintmax_t>(bytes)) {
      std::filesystem::resize_file(dir_ + "/FILLER", size - static_cast<std::uintmax_t>(bytes),
                                   ignored);
    }
  }
  // Removes the filler: room again.
  void MakeRoom() const {
    std::error_code ignored;
    std::filesystem::remove(dir_ + "/FILLER", ignored);
  }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_;
};

// A folder that takes no new file, with the host's words for why: for a user, a folder without
// write permission; for root, who writes through permissions, a read-only tmpfs (skipped where
// it cannot be mounted).
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const std::string& dir) : dir_(dir) {
    if (::geteuid() == 0) {
      tmpfs_ = std::make_unique<SmallTmpfs>(dir, 1 << 20, SmallTmpfs::ReadOnly::kYes);
      cause_ = std::strerror(EROFS);
      return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    cause_ = std::strerror(EACCES);
  }
  ~UnwritableFolder() {
    std::error_code ignored;
    if (tmpfs_ == nullptr)
      std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

  bool ready() const { return tmpfs_ == nullptr || tmpfs_->mounted(); }
  std::string why() const { return tmpfs_ == nullptr ? "" : tmpfs_->why(); }
  // What the host says when a file is made there: "Permission denied", "Read-only file system".
  const std::string& cause() const { return cause_; }

 private:
  std::string dir_;
  std::unique_ptr<SmallTmpfs> tmpfs_;
  std::string cause_;
};

// Things that can stand at an image's name and are no regular file, each with the cause the
// programs name for it. `make` puts one at the path given; false when it could not.
struct NotAFileCase {
  const char* what;
  bool (*make)(const std::string& path);
  const char* cause;
};
inline const NotAFileCase kNotAFileCases[] = {
    // Without write permission: a blocking open would wait for a writer for ever.
    {"a pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0444) == 0; },
     "it is a pipe, not a file"},
    {"a folder", [](const std::string& p) { return std::filesystem::create_directory(p); },
     "it is a folder, not a file"},
    {"a link to a device",
     [](const std::string& p) {
       std::error_code error;
       std::filesystem::create_symlink("/dev/null", p, error);
       return !error;
     },
     "it is a device, not a file"},
    {"a link that leads nowhere",
     [](const std::string& p) {
       std::error_code error;
       std::filesystem::create_symlink(p + ".gone", p, error);
       return !error;
     },
     "it is a link that leads nowhere"},
};

}  // namespace platform::testing
