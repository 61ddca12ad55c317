// Starting another program the way the shell's "open" action does.
#pragma once

#include <string>

namespace platform {

struct LaunchRequest {
  std::string file;         // Windows path of the file to open ("C:\TABRIVAN\INSTALL.EXE")
  std::string working_dir;  // Windows path of its working folder ("C:\TABRIVAN")
  std::string parameters;   // command-line parameters; empty for none
};

// How a launch went.
enum class LaunchResult {
  kStarted,  // the program, or the program that opens the file, was started
  kFailed,   // nothing was started
  // Nothing was started: the file is a DOS program that this computer does not run by itself,
  // and no DOS emulator was found, or none that was found could be started.
  kNoDosEmulator,
};

// Opens `request.file` with its working folder and a normal window, without waiting for the
// new program and without any message of its own. Where the host cannot run a DOS program
// itself, the backend runs it through DOSBox (platform/launch/dos_emulator.h).
LaunchResult LaunchOpen(const LaunchRequest& request);

}  // namespace platform
