// The test seam of the Win32 launch backend (launch_win32.cpp, which alone defines it): the
// shell's open action replaced by a test's own, so that a test can make the shell fail to start
// a DOS program whatever the host would do with it.
//
//   platform::ScopedShellOpen shell([](const platform::LaunchRequest&) { return false; });
//   EXPECT_EQ(platform::LaunchOpen(request), platform::LaunchResult::kNoDosEmulator);
#pragma once

#include <functional>
#include <utility>

#include "platform/launch/launch.h"

namespace platform {

// Stands for ShellExecuteExA with the verb "open": true when the shell started something.
using ShellOpenAction = std::function<bool(const LaunchRequest&)>;

// Makes `action` the shell's open action for every later launch; an empty action restores the
// real one. For tests only: the launch reads it without any lock.
void SetShellOpenForTesting(ShellOpenAction action);

// The shell's open action replaced while it lives, the real one restored after.
class ScopedShellOpen {
 public:
  explicit ScopedShellOpen(ShellOpenAction action) { SetShellOpenForTesting(std::move(action)); }
  ~ScopedShellOpen() { SetShellOpenForTesting({}); }
  ScopedShellOpen(const ScopedShellOpen&) = delete;
  ScopedShellOpen& operator=(const ScopedShellOpen&) = delete;
};

}  // namespace platform
