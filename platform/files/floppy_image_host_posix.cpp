// The host files under floppy images on POSIX (floppy_image_host.h): open(2) without blocking
// and fstat(2) of what was opened, pread/pwrite, posix_fallocate for sparse images, scratch
// files made with O_CREAT | O_EXCL | O_NOFOLLOW under names drawn from the system's random
// source, rename(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/files/floppy_image_host.h"

namespace platform::image_host {
namespace {

std::string ErrorText(int error) { return std::strerror(error); }

const char* TypeText(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a pipe, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  return "it is not a regular file";
}

// Larger files are not images the service reads: no blocks are reserved for them.
constexpr off_t kLargestImage = 5760 * 512;

class HostFileStore final : public FloppyImageStore {
 public:
  explicit HostFileStore(const std::string& path) {
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd_ = ::open(path.c_str(), O_RDWR | flags);
    writable_ = fd_ >= 0;
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | flags);
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      Close();
      return;
    }
    // A file without any write permission is write-protected even for a user who could write
    // it (root), as a diskette's tab holds for everyone.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) writable_ = false;
    size_ = st.st_size;
    if (writable_ && size_ <= kLargestImage && st.st_blocks * 512 < size_) {
      // Best effort: where the host cannot reserve, the service's write order and undo keep a
      // failed write from leaving a broken image.
      (void)::posix_fallocate(fd_, 0, size_);
    }
  }
  ~HostFileStore() override { Close(); }
  HostFileStore(const HostFileStore&) = delete;
  HostFileStore& operator=(const HostFileStore&) = delete;

  std::int64_t Size() override { return fd_ < 0 ? -1 : size_; }
  bool Writable() override { return writable_; }
  bool Read(std::int64_t offset, void* buffer, int count) override {
    auto* at = static_cast<char*>(buffer);
    while (fd_ >= 0 && count > 0) {
      const ssize_t got = ::pread(fd_, at, static_cast<std::size_t>(count), offset);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      at += got;
      offset += got;
      count -= static_cast<int>(got);
    }
    return fd_ >= 0;
  }
  bool Write(std::int64_t offset, const void* buffer, int count) override {
    const auto* at = static_cast<const char*>(buffer);
    while (writable_ && count > 0) {
      const ssize_t put = ::pwrite(fd_, at, static_cast<std::size_t>(count), offset);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      at += put;
      offset += put;
      count -= static_cast<int>(put);
    }
    return writable_;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    writable_ = false;
  }

  int fd_ = -1;
  bool writable_ = false;
  off_t size_ = 0;
};

}  // namespace

Kind KindOf(const std::string& path, std::string& cause) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error != ENOENT) {
      cause = ErrorText(error);
    } else if (::lstat(path.c_str(), &st) != 0) {
      return Kind::kMissing;
    } else {
      cause = "it is a link that leads nowhere";
    }
    return Kind::kOther;
  }
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  cause = TypeText(st.st_mode);
  return Kind::kOther;
}

bool WriteScratchFile(const std::string& folder, const std::string& prefix,
                      const std::string& bytes, std::string& path, std::string& cause,
                      bool& folder_refused) {
  std::random_device random;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    char tail[24];
    std::snprintf(tail, sizeof tail, "%08x%08x", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    path = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + prefix + tail;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    cause = ErrorText(errno);
    folder_refused = true;
    return false;
  }
  folder_refused = false;
  std::size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = put < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  ::unlink(path.c_str());
  cause = ErrorText(error);
  return false;
}

bool RenameFile(const std::string& from, const std::string& to, std::string& cause) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  cause = ErrorText(errno);
  return false;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("/");
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

std::unique_ptr<FloppyImageStore> OpenStore(const std::string& path) {
  return std::make_unique<HostFileStore>(path);
}

}  // namespace platform::image_host
