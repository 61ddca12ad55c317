// Private to the POSIX file services (and the test drives that lay out their folder): drive
// letters on a POSIX host, from a Wine-style dosdevices folder.
//
// The folder's entries "a:", "c:", ... (symbolic links or folders, a lower-case letter and a
// colon) are the drives. An entry whose target is missing or not a folder is a drive without
// a medium. A letter without an entry is a drive that does not exist, except Z:, which is the
// host's "/" unless the folder maps "z:" elsewhere. Entries are looked at on every call, so a
// link that is pointed elsewhere (another floppy) takes effect at once.
#pragma once

#include <array>
#include <string>

#include "platform/files/host_names_posix.h"

namespace platform::posix {

// The environment variable that names the dosdevices folder.
inline constexpr char kDosDevicesVariable[] = "TABRIVANT_DOSDEVICES";

// The dosdevices folder named by TABRIVANT_DOSDEVICES, made absolute; when it is unset or
// empty, the per-user default "$XDG_DATA_HOME/tabrivant/dosdevices" (or under
// ~/.local/share), which is created on first use with "c:" -> "../drive_c" and "z:" -> "/".
// Returns "" when no folder can be found or made.
std::string DosDevicesFromEnvironment();

class DriveMap {
 public:
  explicit DriveMap(std::string dosdevices = "");

  const std::string& dosdevices() const { return dosdevices_; }

  // The host path through which the root of `drive` (either case) is reached:
  // "<dosdevices>/c:", "/" for an unmapped Z:, or "" when the drive does not exist.
  std::string RootOf(char drive) const;

  // "<dosdevices>/c:" for `drive` (either case) without looking whether it is there; "" when
  // there is no dosdevices folder or `drive` is no letter. A path through it reaches the
  // drive only when the entry exists (an unmapped Z: is reached through RootOf).
  const std::string& EntryOf(char drive) const;

  // True when the drive exists and its root is a folder (a medium is in the drive).
  bool HasMedium(char drive) const;

  // The Windows path of a host path, through the drive whose root holds it most
  // specifically, else Z: + the path. Each name is as `names` shows it in its folder (an
  // alias where code page 437 cannot spell it); a name below a folder that is not there keeps
  // "?" for what the code page cannot spell. "" for an empty path.
  std::string WindowsPathOf(const std::string& host_path, HostNames& names) const;

 private:
  std::string dosdevices_;
  // EntryOf's answers, made once: the backend asks for one on nearly every call.
  std::array<std::string, 26> entries_;
};

}  // namespace platform::posix
