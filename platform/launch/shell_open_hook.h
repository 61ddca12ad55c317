// The test seams of the Win32 launch backend (launch_win32.cpp, which alone defines them): the
// shell's open action replaced by a test's own, so that a test can make the shell fail to start
// a program whatever the host would do with it; and the kind of Windows the launch believes it
// runs on, so that a test reaches what 32-bit Windows does with a DOS program on a 64-bit host.
//
//   platform::ScopedShellOpen shell([](const platform::LaunchRequest&) { return false; });
//   platform::ScopedWindowsKind windows(platform::WindowsKind::k32Bit);
//   EXPECT_EQ(platform::LaunchOpen(request), platform::LaunchResult::kNoDosEmulator);
#pragma once

#include <functional>
#include <utility>

#include "platform/launch/launch.h"

namespace platform {

// Stands for ShellExecuteExW with the verb "open": true when the shell started something. The
// launch calls it with COM initialised on the calling thread, as the real one is.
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

// The Windows a launch runs on. 64-bit Windows runs no DOS program: a DOS program goes straight
// to DOSBox, the shell never being asked. 32-bit Windows may run it itself (NTVDM): the shell is
// asked first, and DOSBox runs it when the shell could not. kHost: whatever this Windows is.
enum class WindowsKind { kHost, k32Bit, k64Bit };

// Makes every later launch believe it runs on `kind`. For tests only, like the action above.
void SetWindowsKindForTesting(WindowsKind kind);

// The launch believing it runs on `kind` while this lives, on the host's own kind after.
class ScopedWindowsKind {
 public:
  explicit ScopedWindowsKind(WindowsKind kind) { SetWindowsKindForTesting(kind); }
  ~ScopedWindowsKind() { SetWindowsKindForTesting(WindowsKind::kHost); }
  ScopedWindowsKind(const ScopedWindowsKind&) = delete;
  ScopedWindowsKind& operator=(const ScopedWindowsKind&) = delete;
};

}  // namespace platform
