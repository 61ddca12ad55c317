// Temporary drives for tests: real host folders behind a temporary dosdevices folder.
//
//   platform::testing::TempDrives drives;          // C:, D: and A:, each an empty folder
//   drives.WriteFile("C:\\TABRIVAN\\SCORE.OVR", "x");
//   EXPECT_TRUE(platform::Files().FileExists("C:\\TABRIVAN\\SCORE.OVR"));
//
// While it lives, TABRIVANT_DOSDEVICES names its dosdevices folder and the native file
// service has started over on it, with C:\ current (when there is a C:). Its destructor
// restores the variable as it was, starts the service over again, and removes the whole
// temporary folder, read-only files and folders included. Folders of the test's own that
// MapDrive pointed a drive at are left alone. Setup failures throw std::runtime_error.
//
// In the Windows build (temp_drives_win32.cpp, tests run under Wine) the letters are defined
// through Wine's mount manager instead of a dosdevices variable, host paths are Windows paths
// of folders on Z:, and dosdevices() names no folder in use.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::testing {

class TempDrives {
 public:
  // Makes one drive per letter of `letters` (either case).
  explicit TempDrives(std::string_view letters = "cda");
  ~TempDrives();
  TempDrives(const TempDrives&) = delete;
  TempDrives& operator=(const TempDrives&) = delete;

  // The temporary host folder that holds everything, and the dosdevices folder in it.
  const std::string& root() const { return root_; }
  std::string dosdevices() const { return root_ + "/dosdevices"; }

  // Links `letter` to a fresh empty folder "drive_<letter>" in root() (emptied first when the
  // drive had one before) and returns that folder's host path.
  std::string AddDrive(char letter);
  // Points the drive at any host folder, or at a path that does not exist (a drive without a
  // medium). A swapped floppy is a MapDrive to another folder.
  void MapDrive(char letter, const std::string& host_folder);
  // Removes the drive's entry: the drive no longer exists.
  void RemoveDrive(char letter);
  // The host folder the drive's entry points to, or "" when there is no entry.
  std::string DriveFolder(char letter) const;

  // The host path of a Windows path on these drives, spelled exactly as given (no case
  // lookup; code page 437 names as UTF-8). A path without a drive is taken from C:\.
  std::string HostPath(std::string_view windows_path) const;

  // Test files by Windows path, spelled as given; WriteFile and MakeDir make the folders on
  // the way. ReadFile gives nullopt when there is no such file.
  void WriteFile(std::string_view windows_path, std::string_view bytes) const;
  std::optional<std::string> ReadFile(std::string_view windows_path) const;
  void MakeDir(std::string_view windows_path) const;

  // Makes `windows_path` (spelled as given) a symbolic link to `host_target`, a host path
  // that need not exist; a folder link when `host_target` is a folder. Returns false when
  // this host cannot make links (Windows without the right to, or Wine that keeps none).
  bool MakeLink(std::string_view windows_path, const std::string& host_target) const;

  // Runs `body` as an ordinary user: at once when the process is not root; as root, in a
  // child process as the user "nobody", who is given the temporary folder for the time.
  // `body` returns whether everything in it held. In the Windows build it runs `body` at
  // once (the suite runs under Wine as an ordinary user).
  enum class AsUser { kPassed, kFailed, kNoUser };
  AsUser RunAsOrdinaryUser(const std::function<bool()>& body) const;

  // The same by host path.
  static void WriteHostFile(const std::string& host_path, std::string_view bytes);
  static std::optional<std::string> ReadHostFile(const std::string& host_path);
  // Writes `bytes` to `utf8_path` (folders on the way made) inside host folder `host_dir`, the
  // names spelled in UTF-8 whatever the host's code page: names no code page may spell.
  static void WriteUtf8HostFile(const std::string& host_dir, std::string_view utf8_path,
                                std::string_view bytes);

 private:
  std::string root_;
  std::optional<std::string> saved_variable_;
};

}  // namespace platform::testing
