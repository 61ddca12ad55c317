// Host folders reached as drive letters, for a command-line program that runs the setup's
// code on host paths. POSIX (host_drives_posix.cpp): through a private dosdevices folder.
// Windows (host_drives_win32.cpp): a host folder is a Windows path already; Map gives its full
// path instead of a drive root, and the host texts are the Windows texts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tool {

// A private dosdevices folder in the temporary folder, named by TABRIVANT_DOSDEVICES for this
// process, removed again (the links only, never their targets) when the object goes. Must be
// set up before the file services are first used.
class HostDrives {
 public:
  HostDrives();
  ~HostDrives();
  HostDrives(const HostDrives&) = delete;
  HostDrives& operator=(const HostDrives&) = delete;

  // False when the folder could not be made or named.
  bool ok() const { return ok_; }

  // Makes the host folder `host_dir` the root of drive `letter` ('S'); returns the drive's
  // root as a Windows folder ("S:\"), or "" on failure.
  std::string Map(char letter, const std::filesystem::path& host_dir);

  // Removes drive `letter`'s mapping (the link only).
  void Unmap(char letter);

  // The host spelling of a Windows path on one of the mapped drives ("S:\DISK2.BIN" ->
  // "/home/me/set/DISK2.BIN"); any other text comes back unchanged.
  std::string HostPathOf(const std::string& windows_path) const;
  // Every mapped drive root in `text` replaced by its host folder.
  std::string HostText(std::string text) const;

 private:
  struct Mapping {
    char letter;
    std::filesystem::path host;
  };
  std::filesystem::path folder_;
  std::vector<Mapping> mappings_;
  bool ok_ = false;
};

}  // namespace tool
