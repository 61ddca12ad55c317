#include "platform/testing/stand_in_launchers_posix.h"

#include <stdlib.h>  // mkdtemp, setenv
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/testing/temp_drives.h"

namespace platform::testing {
namespace {

namespace fs = std::filesystem;

// The stand-ins' record and the file whose presence releases a waiting stand-in.
std::string RecordFile(const std::string& root) { return root + "/record"; }
std::string ReleaseFile(const std::string& root) { return root + "/release"; }

// Turns the TempDrives exception into false, so Release can ignore a failed write while
// WriteStandIn raises its own error.
bool WriteHost(const std::string& path, std::string_view bytes) {
  try {
    TempDrives::WriteHostFile(path, bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Polls `done` until it holds, for at most 20 seconds; false when it never did.
bool WaitFor(const std::function<bool()>& done) {
  // The steady clock keeps the 20-second limit from moving when the wall clock is changed; polling
  // every 20 ms gives about a thousand checks.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

StandInLaunchers::StandInLaunchers(Which which, const std::vector<std::string>& dos_emulators) {
  std::string pattern = (fs::temp_directory_path() / "tabrivant-launchers-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder from " + pattern);
  }
  root_ = pattern;
  fs::create_directory(root_ + "/bin");
  // Saved before PATH is replaced: the destructor restores it, and the scripts put it back for
  // their own commands.
  if (const char* path = std::getenv("PATH"); path != nullptr) saved_path_ = path;
  // Both kXdgOpen and kDosBoxAndXdgOpen get xdg-open; only the last also gets the DOSBox names.
  if (which != Which::kNone) WriteStandIn("xdg-open");
  if (which == Which::kDosBoxAndXdgOpen) {
    for (const std::string& name : dos_emulators) WriteStandIn(name);
  }
  ::setenv("PATH", (root_ + "/bin").c_str(), 1);
}

StandInLaunchers::~StandInLaunchers() {
  if (saved_path_) {
    ::setenv("PATH", saved_path_->c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
  // A stand-in still waiting finishes before its folder goes.
  Release();
  if (Read().has_value()) AwaitFinished();
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void StandInLaunchers::WriteStandIn(const std::string& name) const {
  const std::string record = RecordFile(root_);
  // The -ef test compares the script's standard output with /dev/null. The loop gives up after 600
  // rounds of 0.05 s, about 30 s.
  const std::string script =
      "#!/bin/sh\n"
      "PATH='" +
      saved_path_.value_or("/usr/bin:/bin") +
      "'; export PATH\n"
      "out=other; if [ /proc/self/fd/1 -ef /dev/null ]; then out=null; fi\n"
      "{ echo \"program=" +
      name +
      "\"; echo \"cwd=$(pwd -P)\"; echo \"stdout=$out\"\n"
      "  for a in \"$@\"; do printf '%s\\n' \"arg=$a\"; done; } > '" +
      record +
      ".tmp'\n"
      "mv '" +
      record + ".tmp' '" + record +
      "'\n"
      "echo noise; echo noise >&2\n"
      "i=0; while [ ! -e '" +
      ReleaseFile(root_) +
      "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
      "echo finished >> '" +
      record + "'\n";
  const std::string file = root_ + "/bin/" + name;
  if (!WriteHost(file, script)) throw std::runtime_error("cannot write " + file);
  // The file must be executable for a PATH lookup to start it.
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::optional<StandInLaunchers::Record> StandInLaunchers::Read() const {
  const std::optional<std::string> text = TempDrives::ReadHostFile(RecordFile(root_));
  if (!text) return std::nullopt;
  Record r;
  std::istringstream in(*text);
  // Lines are matched by prefix, and arg lines keep the order of the arguments.
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("program=")) r.program = line.substr(8);
    if (line.starts_with("cwd=")) r.cwd = line.substr(4);
    if (line.starts_with("stdout=")) r.stdout_target = line.substr(7);
    if (line.starts_with("arg=")) r.args.push_back(line.substr(4));
    if (line == "finished") r.finished = true;
  }
  return r;
}

std::optional<StandInLaunchers::Record> StandInLaunchers::Await() const {
  // The result of the wait is not needed: the final Read gives nullopt when no record came in
  // time.
  WaitFor([&] { return Read().has_value(); });
  return Read();
}

bool StandInLaunchers::AwaitFinished() const {
  return WaitFor([&] { return Read().has_value() && Read()->finished; });
}

// An empty file is enough, because the scripts test only that it exists.
void StandInLaunchers::Release() { WriteHost(ReleaseFile(root_), ""); }

std::string CanonicalHostPath(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::canonical(path, ec);
  // When the path cannot be resolved, it is returned as given.
  return ec ? path : p.string();
}

bool HasNoChildren() {
  int status = 0;
  // With WNOHANG, waitpid returns 0 while children run and reaps an ended child and returns its
  // pid; only -1 with ECHILD means there is none.
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace platform::testing
