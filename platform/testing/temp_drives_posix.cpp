/*
 * Builds drives as folders drive_<letter> under a mkdtemp root, each reached through a dosdevices
 * entry "<letter>:" that links to it. It points the dosdevices variable at that folder and resets
 * the POSIX file service so native calls go through these links. HostPath turns a Windows path
 * into the host path under the drive's folder, and the file helpers build on it. Teardown runs in
 * a fixed order: restore the variable, reset the service, make the tree writable, then remove it.
 * RunAsOrdinaryUser hands the tree to "nobody" for a forked child and takes it back afterwards.
 */
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/files/drive_map_posix.h"
#include "platform/files/file_system.h"
#include "platform/files/file_system_posix.h"
#include "platform/files/windows_path.h"
#include "platform/testing/temp_drives.h"

namespace platform::testing {
namespace fs = std::filesystem;
namespace {

// The dosdevices entries are named in lower case, so 'C' gives the entry "c:"; anything but an
// ASCII letter throws.
char Lower(char letter) {
  if (letter >= 'A' && letter <= 'Z') return static_cast<char>(letter - 'A' + 'a');
  if (letter >= 'a' && letter <= 'z') return letter;
  throw std::runtime_error(std::string("not a drive letter: ") + letter);
}

// Makes every folder and file under `root` writable again so that it can be removed, without
// following links (the drives' entries point at folders of the test's own, and at "/").
void MakeRemovable(const fs::path& root) {
  std::error_code ec;
  // symlink_status keeps a root that is a link from being followed; anything but a folder is left
  // as it is.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return;
  // The root needs owner rwx first so its entries can be listed and removed.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  // The loop stops at the first error and leaves the rest for remove_all to try.
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    // Changing the permissions of a link would change its target, a folder of the test's own or
    // "/".
    if (ec || fs::is_symlink(status)) continue;
    // Folders need write and execute to have their entries removed, while files only need read and
    // write.
    const fs::perms add = fs::is_directory(status) ? fs::perms::owner_all
                                                   : fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(it->path(), add, fs::perm_options::add, ec);
  }
}

}  // namespace

TempDrives::TempDrives(std::string_view letters) {
  std::string pattern = (fs::temp_directory_path() / "tabrivant-drives-XXXXXX").string();
  // mkdtemp needs a writable, NUL-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder from " + pattern);
  }
  root_ = buffer.data();
  // The dosdevices folder must exist before AddDrive, because MapDrive makes its links inside it.
  fs::create_directory(dosdevices());
  for (char letter : letters) AddDrive(letter);

  // Saved before setenv so the destructor can restore the old value or unset the variable.
  if (const char* value = ::getenv(posix::kDosDevicesVariable); value != nullptr) {
    saved_variable_ = value;
  }
  ::setenv(posix::kDosDevicesVariable, dosdevices().c_str(), 1);
  // The reset comes after setenv, so the service reads the new dosdevices folder.
  ResetPosixFileSystem();
  if (!DriveFolder('c').empty()) NativeFiles().SetCurrentDir("C:\\");
}

TempDrives::~TempDrives() {
  if (saved_variable_.has_value()) {
    ::setenv(posix::kDosDevicesVariable, saved_variable_->c_str(), 1);
  } else {
    ::unsetenv(posix::kDosDevicesVariable);
  }
  // After the variable is restored, the reset points the service away from the folder that is
  // about to be removed.
  ResetPosixFileSystem();
  // Read-only folders would stop remove_all, so the tree is made writable first.
  MakeRemovable(root_);
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string TempDrives::AddDrive(char letter) {
  const char lower = Lower(letter);
  const fs::path folder = fs::path(root_) / (std::string("drive_") + lower);
  std::error_code ec;
  // A drive made before is emptied first. For example, AddDrive('A') gives <root>/drive_a, and the
  // entry a: links to it.
  MakeRemovable(folder);
  fs::remove_all(folder, ec);
  fs::create_directory(folder);
  MapDrive(lower, folder.string());
  return folder.string();
}

void TempDrives::MapDrive(char letter, const std::string& host_folder) {
  // create_symlink fails when the entry already exists, so any old entry goes first.
  RemoveDrive(letter);
  fs::create_symlink(host_folder, fs::path(dosdevices()) / (std::string(1, Lower(letter)) + ":"));
}

void TempDrives::RemoveDrive(char letter) {
  std::error_code ec;
  // The error is ignored, so removing a drive that has no entry does nothing.
  fs::remove(fs::path(dosdevices()) / (std::string(1, Lower(letter)) + ":"), ec);
}

std::string TempDrives::DriveFolder(char letter) const {
  const fs::path entry = fs::path(dosdevices()) / (std::string(1, Lower(letter)) + ":");
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(entry, ec);
  // A missing entry gives "". An entry that is not a link is returned as the drive folder itself.
  if (ec || !fs::exists(status)) return "";
  if (!fs::is_symlink(status)) return entry.string();
  const fs::path target = fs::read_symlink(entry, ec);
  if (ec) return "";
  // A relative link target is resolved against the dosdevices folder, where the link lives.
  return (target.is_absolute() ? target : fs::path(dosdevices()) / target).string();
}

std::string TempDrives::HostPath(std::string_view windows_path) const {
  // The default drive is C:, and each drive's current folder is taken as its root, so "FILE.TXT"
  // and "C:FILE.TXT" both map to C:\FILE.TXT.
  const std::optional<WindowsPath> path = ParseWindowsPath(windows_path, 'C', [](char drive) {
    return std::string{drive, ':', '\\'};
  });
  if (!path.has_value()) throw std::runtime_error("not a path: " + std::string(windows_path));
  std::string host = DriveFolder(path->drive);
  if (host.empty()) {
    throw std::runtime_error(std::string("no drive ") + path->drive + ": in " + dosdevices());
  }
  // For example, C:\TABRIVAN\SCORE.OVR becomes <drive_c folder>/TABRIVAN/SCORE.OVR, with each part
  // converted from code page 437 to UTF-8.
  for (const std::string& part : path->parts) host += "/" + Cp437ToUtf8(part);
  return host;
}

void TempDrives::WriteFile(std::string_view windows_path, std::string_view bytes) const {
  WriteHostFile(HostPath(windows_path), bytes);
}

std::optional<std::string> TempDrives::ReadFile(std::string_view windows_path) const {
  return ReadHostFile(HostPath(windows_path));
}

void TempDrives::MakeDir(std::string_view windows_path) const {
  fs::create_directories(HostPath(windows_path));
}

void TempDrives::WriteHostFile(const std::string& host_path, std::string_view bytes) {
  const fs::path path(host_path);
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this one check covers both the open and the
  // write.
  if (!out) throw std::runtime_error("cannot write " + host_path);
}

void TempDrives::WriteUtf8HostFile(const std::string& host_dir, std::string_view utf8_path,
                                   std::string_view bytes) {
  WriteHostFile(host_dir + "/" + std::string(utf8_path), bytes);  // host names are UTF-8
}

std::optional<std::string> TempDrives::ReadHostFile(const std::string& host_path) {
  std::error_code ec;
  // is_regular_file follows links and is false for folders and missing paths, which all give
  // nullopt.
  if (!fs::is_regular_file(host_path, ec)) return std::nullopt;
  std::ifstream in(host_path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempDrives::MakeLink(std::string_view windows_path, const std::string& host_target) const {
  const fs::path link = HostPath(windows_path);
  std::error_code ec;
  // The error is ignored, because the result of symlink decides the answer.
  fs::create_directories(link.parent_path(), ec);
  return ::symlink(host_target.c_str(), link.c_str()) == 0;
}

TempDrives::AsUser TempDrives::RunAsOrdinaryUser(const std::function<bool()>& body) const {
  // A process that is not root runs the body at once, in this process.
  if (::geteuid() != 0) return body() ? AsUser::kPassed : AsUser::kFailed;
  const passwd* user = ::getpwnam("nobody");
  // A "nobody" with uid 0 would not be an ordinary user, so it counts as none.
  if (user == nullptr || user->pw_uid == 0) return AsUser::kNoUser;
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;
  // The user is given the temporary tree (links stay as they are), and root takes it back.
  const auto give = [&](uid_t to_uid, gid_t to_gid) {
    (void)::lchown(root_.c_str(), to_uid, to_gid);
    std::error_code ec;
    // lchown changes each entry, links included, without touching the link targets.
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      (void)::lchown(it->path().c_str(), to_uid, to_gid);
    }
  };
  give(uid, gid);
  // Flushing before fork keeps buffered output from being written by both processes.
  std::fflush(nullptr);
  // Exit code 3 marks a failed user switch, apart from the body's own results 0 and 1.
  constexpr int kNoSwitch = 3;
  const pid_t child = ::fork();
  if (child == 0) {
    // Supplementary groups are dropped and the group is set while the process is still root; after
    // setuid it could no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
      ::_exit(kNoSwitch);
    }
    const bool passed = body();
    // _exit skips the usual stdio flush, so the child flushes its output here.
    std::fflush(nullptr);
    ::_exit(passed ? 0 : 1);
  }
  int status = -1;
  if (child > 0) (void)::waitpid(child, &status, 0);
  // Root takes the tree back before any result is returned, whatever the child did.
  give(0, 0);
  // A failed fork or a child ended by a signal both count as a failure.
  if (child < 0 || !WIFEXITED(status)) return AsUser::kFailed;
  if (WEXITSTATUS(status) == kNoSwitch) return AsUser::kNoUser;
  return WEXITSTATUS(status) == 0 ? AsUser::kPassed : AsUser::kFailed;
}

}  // namespace platform::testing
