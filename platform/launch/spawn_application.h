// A process-launch component that a form owns: its settings are stored with the form, and the
// code sets the file, folder and parameters before each launch. It starts the program through
// the shell's open action (platform/launch/launch.h) and never waits for it.
#pragma once

#include <string>

#include "platform/launch/launch.h"

namespace platform {

// The window state the started program asks for, and the shell action used.
enum class WindowState { kNormal, kMinimized, kMaximized, kHidden };
enum class ShellVerb { kOpen };

class SpawnApplication {
 public:
  std::string DefaultDir;  // the working folder of the started program
  std::string FileName;    // the file to open
  std::string RunParameters;
  bool NotifyWhenDone = false;  // no notice when the started program ends
  WindowState ShowState = WindowState::kNormal;
  ShellVerb SpawnCommand = ShellVerb::kOpen;
  int TimeOut = 0;  // seconds to watch the program; 0: not watched

  // Starts FileName and says how the start went (platform/launch/launch.h); nothing is shown
  // to the user either way.
  LaunchResult Execute() const {
    return LaunchOpen(LaunchRequest{FileName, DefaultDir, RunParameters});
  }
};

}  // namespace platform
