// Starting another program the way the shell's "open" action does.
#pragma once

#include <string>

namespace platform {

struct LaunchRequest {
  std::string file;         // Windows path of the file to open ("C:\TABRIVAN\INSTALL.EXE")
  std::string working_dir;  // Windows path of its working folder ("C:\TABRIVAN")
  std::string parameters;   // command-line parameters; empty for none
};

// Opens `request.file` with its working folder and a normal window, without waiting for the
// new program and without any message of its own. Returns true when the start succeeded.
bool LaunchOpen(const LaunchRequest& request);

}  // namespace platform
