// POSIX backend of the shell's "open" action (platform/launch/launch.h).
//
// Implemented:
//  - the file and the working folder are Windows paths, turned into host paths through the
//    drive mapping of the file services;
//  - a DOS program (the file begins with "MZ") runs in DOSBox when `dosbox` is on the PATH:
//    the host folder of the working folder's drive is mounted under the same letter (and the
//    file's drive too when it differs), the working folder is made current and the program is
//    run there, so it sees the Windows paths the caller used;
//  - any other file, and a DOS program when there is no `dosbox`, is handed to `xdg-open` with
//    its host path, started in the working folder;
//  - the started process is detached: an intermediate child starts a new session, forks the
//    launcher and exits, and is reaped at once, so nothing waits for the program and no zombie
//    is left; its standard input, output and error are /dev/null.
// Left out: the window state (the launcher decides) and parameters for `xdg-open`, which
// takes none; for DOSBox they follow the program's name.
//
// Returns false, without a word, when the file cannot be read, the working folder cannot be
// entered, or the launcher is missing or cannot be executed.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system_posix.h"
#include "platform/launch/launch.h"

namespace platform {
namespace {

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

// Whether the host file begins with "MZ". nullopt when it cannot be opened for reading.
std::optional<bool> StartsWithMz(const std::string& host_path) {
  ScopedFd fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  char magic[2] = {0, 0};
  ssize_t got;
  do {
    got = ::read(fd.get(), magic, sizeof magic);
  } while (got < 0 && errno == EINTR);
  return got == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerLetter(a[i]) != LowerLetter(b[i])) return false;
  }
  return true;
}

// DOSBox's "mount" command for one drive, or nullopt when the drive has no host folder.
std::optional<std::string> MountCommand(char letter) {
  const std::string root = HostPathOf(std::string(1, letter) + ":\\");
  if (root.empty()) return std::nullopt;
  return std::string("mount ") + LowerLetter(letter) + " \"" + root + "\"";
}

// The DOSBox arguments that run `file` with `working_dir` as the current folder, or nullopt
// when either path lacks a drive letter or a drive has no host folder.
std::optional<std::vector<std::string>> DosBoxArguments(const LaunchRequest& request) {
  const std::string& file = request.file;
  const std::string& dir = request.working_dir;
  if (!HasDriveLetter(file) || !HasDriveLetter(dir)) return std::nullopt;

  std::vector<std::string> args;
  auto mount = [&args](char letter) {
    std::optional<std::string> command = MountCommand(letter);
    if (!command) return false;
    args.push_back("-c");
    args.push_back(*command);
    return true;
  };
  if (!mount(dir[0])) return std::nullopt;
  if (LowerLetter(file[0]) != LowerLetter(dir[0]) && !mount(file[0])) return std::nullopt;

  const std::string_view folder = std::string_view(dir).substr(2);
  args.insert(args.end(), {"-c", std::string(1, LowerLetter(dir[0])) + ":", "-c",
                           "cd " + std::string(folder.empty() ? "\\" : folder)});

  // The program by its name when it lies in the working folder, else by its full path.
  const std::size_t slash = file.find_last_of('\\');
  std::string program = file;
  if (slash != std::string::npos) {
    std::string_view file_folder = std::string_view(file).substr(0, slash);
    if (file_folder.size() == 2) file_folder = std::string_view(file).substr(0, 3);  // "C:\"
    std::string_view dir_folder = dir;
    if (dir_folder.size() > 3 && dir_folder.back() == '\\') dir_folder.remove_suffix(1);
    if (EqualNoCase(file_folder, dir_folder)) program = file.substr(slash + 1);
  }
  if (!request.parameters.empty()) program += " " + request.parameters;
  args.insert(args.end(), {"-c", program});
  return args;
}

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

bool LaunchOpen(const LaunchRequest& request) {
  const std::string host_file = HostPathOf(request.file);
  const std::string host_dir = HostPathOf(request.working_dir);
  if (host_file.empty() || host_dir.empty()) return false;

  const std::optional<bool> is_dos_program = StartsWithMz(host_file);
  if (!is_dos_program) return false;

  if (*is_dos_program) {
    if (std::optional<std::string> dosbox = FindOnPath("dosbox")) {
      if (std::optional<std::vector<std::string>> args = DosBoxArguments(request)) {
        return SpawnDetached(*dosbox, *args, host_dir);
      }
    }
  }
  std::optional<std::string> xdg_open = FindOnPath("xdg-open");
  if (!xdg_open) return false;
  return SpawnDetached(*xdg_open, {host_file}, host_dir);
}

}  // namespace platform
