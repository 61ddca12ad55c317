// POSIX backend of the shell's "open" action (platform/launch/launch.h).
//
// Implemented:
//  - the file and the working folder are Windows paths, turned into host paths through the
//    drive mapping of the file services;
//  - a DOS program ("MZ" without a PE header) runs in DOSBox, looked for on the PATH under the
//    names `dosbox`, `dosbox-x` and `dosbox-staging` in this order, the first found that starts
//    being used, with the command line of platform/launch/dos_emulator.h: the user's [autoexec]
//    skipped, the host folder of the working folder's drive mounted under the same letter (and
//    the file's drive too when it differs), the working folder made current and the program run
//    there, so it sees the Windows paths the caller used;
//  - any other file, and a DOS program when no DOSBox is on the PATH, is handed to `xdg-open`
//    with its host path, started in the working folder;
//  - the started process is detached: an intermediate child starts a new session, forks the
//    launcher and exits, and is reaped at once, so nothing waits for the program and no zombie
//    is left; its standard input, output and error are /dev/null.
// Left out: the window state (the launcher decides) and parameters for `xdg-open`, which
// takes none; for DOSBox they follow the program's name.
//
// Returns kFailed, without a word, when the file cannot be read, the working folder cannot be
// entered, or the launcher is missing or cannot be executed; kNoDosEmulator instead when the
// file is a DOS program and neither DOSBox nor `xdg-open` could be started for it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system_posix.h"
#include "platform/launch/dos_emulator.h"
#include "platform/launch/launch.h"

namespace platform {
namespace {

// The names DOSBox goes by on the PATH, in the order they are looked for.
constexpr std::string_view kDosEmulators[] = {"dosbox", "dosbox-x", "dosbox-staging"};

// A file descriptor closed when it goes out of scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd() { Reset(); }
  ScopedFd(ScopedFd&& other) noexcept : fd_(other.Release()) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The full path of `name` in the first folder of PATH that holds it as an executable file,
// or nullopt. An empty element of PATH stands for the current folder.
std::optional<std::string> FindOnPath(std::string_view name) {
  const char* env = std::getenv("PATH");
  const std::string_view dirs = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    // An empty entry of PATH is the current folder.
    const std::string_view dir = end > start ? dirs.substr(start, end - start) : ".";
    std::string candidate;
    candidate.reserve(dir.size() + 1 + name.size());
    candidate.append(dir).append(1, '/').append(name);
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// Reads the host file through `fd` for IsDosProgram.
ReadAt ReaderOf(const ScopedFd& fd) {
  return [&fd](std::uint32_t offset, std::size_t size) -> std::optional<std::string> {
    std::string bytes(size, '\0');
    std::size_t have = 0;
    while (have < size) {
      const ssize_t got = ::pread(fd.get(), bytes.data() + have, size - have,
                                  static_cast<off_t>(offset) + static_cast<off_t>(have));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::nullopt;
      if (got == 0) break;
      have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return bytes;
  };
}

// Whether the host file is a DOS program. nullopt when it cannot be opened or read.
std::optional<bool> IsDosProgramFile(const std::string& host_path) {
  ScopedFd fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return IsDosProgram(ReaderOf(fd));
}

// DOSBox mounts a drive's host folder.
std::string HostRootOf(char letter) { return HostPathOf(std::string(1, letter) + ":\\"); }

// Starts `program` with `args` in `host_dir` as a detached process with its standard streams
// on /dev/null. Returns true once the program has been executed, false when the working
// folder, /dev/null, a fork or the exec failed. Waits only for the short-lived intermediate
// child, never for the program.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& host_dir) {
  // Everything the children need is prepared here: after fork they call only
  // async-signal-safe functions.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ScopedFd dev_null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!dev_null.valid()) return false;

  // The grandchild writes its errno here when chdir or exec fails; a successful exec closes
  // the write end, so the parent reads end-of-file.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  ScopedFd status_read(fds[0]);
  ScopedFd status_write(fds[1]);

  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      int error = 0;
      if (::chdir(host_dir.c_str()) != 0) {
        error = errno;
      } else {
        ::dup2(dev_null.get(), STDIN_FILENO);
        ::dup2(dev_null.get(), STDOUT_FILENO);
        ::dup2(dev_null.get(), STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        error = errno;
      }
      [[maybe_unused]] const ssize_t ignored = ::write(status_write.get(), &error, sizeof error);
      ::_exit(127);
    }
    if (grandchild < 0) {
      const int error = errno;
      [[maybe_unused]] const ssize_t ignored = ::write(status_write.get(), &error, sizeof error);
    }
    ::_exit(0);
  }

  status_write.Reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  int error = 0;
  ssize_t got;
  do {
    got = ::read(status_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  return got == 0;
}

}  // namespace

LaunchResult LaunchOpen(const LaunchRequest& request) {
  const std::string host_file = HostPathOf(request.file);
  const std::string host_dir = HostPathOf(request.working_dir);
  if (host_file.empty() || host_dir.empty()) return LaunchResult::kFailed;
  // A working folder that is not there fails every launcher alike, DOSBox not excepted.
  struct stat dir_status;
  if (::stat(host_dir.c_str(), &dir_status) != 0 || !S_ISDIR(dir_status.st_mode)) {
    return LaunchResult::kFailed;
  }

  const std::optional<bool> is_dos_program = IsDosProgramFile(host_file);
  if (!is_dos_program) return LaunchResult::kFailed;

  if (*is_dos_program) {
    if (std::optional<std::vector<std::string>> args = DosBoxArguments(request, HostRootOf)) {
      bool found = false;
      for (const std::string_view name : kDosEmulators) {
        const std::optional<std::string> dosbox = FindOnPath(name);
        if (!dosbox) continue;
        found = true;
        if (SpawnDetached(*dosbox, *args, host_dir)) return LaunchResult::kStarted;
      }
      // A DOSBox that is there but would not start is not the desktop's business.
      if (found) return LaunchResult::kNoDosEmulator;
    }
  }
  std::optional<std::string> xdg_open = FindOnPath("xdg-open");
  if (xdg_open && SpawnDetached(*xdg_open, {host_file}, host_dir)) return LaunchResult::kStarted;
  // The desktop may have run a DOS program through an emulator of its choosing; without it
  // there is none.
  return *is_dos_program ? LaunchResult::kNoDosEmulator : LaunchResult::kFailed;
}

}  // namespace platform
