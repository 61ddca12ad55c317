// Stand-ins for the programs a launch starts on a POSIX host (platform/launch/launch.h), and checks
// on what a launch left behind: for the launch's own tests and the wizard's.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

// Stand-ins named `xdg-open` and `dosbox` (or the DOSBox names given) in a temporary folder that
// is the whole PATH while this lives; the PATH before comes back afterwards. A stand-in writes what
// it was started with into a record at once, prints a line on its standard output and on its
// standard error, then waits until Release() (or about half a minute) before it appends "finished":
// so a launch that waited for the program would return only with "finished" in the record.
class StandInLaunchers {
 public:
  enum class Which { kNone, kXdgOpen, kDosBoxAndXdgOpen };

  // `dos_emulators`: the names the DOSBox stand-ins take with kDosBoxAndXdgOpen, each a
  // program of its own that records its name.
  explicit StandInLaunchers(Which which,
                            const std::vector<std::string>& dos_emulators = {"dosbox"});
  ~StandInLaunchers();
  StandInLaunchers(const StandInLaunchers&) = delete;
  StandInLaunchers& operator=(const StandInLaunchers&) = delete;

  struct Record {
    std::string program;        // "xdg-open", or the DOSBox stand-in's name
    std::string cwd;            // its working folder, links resolved
    std::string stdout_target;  // "null" when its standard output was /dev/null, else "other"
    std::vector<std::string> args;
    bool finished = false;
  };
  // The record of the last start, or nullopt when no stand-in has written one yet.
  std::optional<Record> Read() const;
  // Wait, up to a limit generous for a loaded machine, for a record (nullopt when none came)
  // and for the stand-in to finish (false when it did not).
  std::optional<Record> Await() const;
  bool AwaitFinished() const;
  // Lets a waiting stand-in finish.
  void Release();

 private:
  void WriteStandIn(const std::string& name) const;

  std::string root_;
  std::optional<std::string> saved_path_;
};

// The host path with every link resolved (as given when it does not exist).
std::string CanonicalHostPath(const std::string& path);

// True when this process has no child at all, running or ended and not reaped.
bool HasNoChildren();

}  // namespace platform::testing
