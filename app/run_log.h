// The run log (--log FILE): one line per event of the run, appended to a host file, each line
// beginning with the local date and time ("2026-12-17 13:14:06 screen 0: ...").
//
//   app::RunLog log;
//   log.Open(name);                        // a file that cannot be opened: one line on stderr
//   log.Write("start ...");
//   app::LoggedFiles files(log);           // Files() now logs what it writes and removes
//
// Writing the log never changes what the program does: a log that cannot be opened or written
// gives one line on standard error, and the run goes on without it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "platform/files/file_system.h"
#include "platform/files/forwarding_file_system.h"

namespace app {

class RunLog {
 public:
  RunLog() = default;
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Opens the host file `name`, as the command line named it, for appending (made when missing;
  // platform::AppendToCommandLineFile). False, with one line on standard error, when it cannot
  // be opened; the log then stays closed.
  bool Open(const std::string& name);
  bool is_open() const { return file_ != nullptr; }
  // Appends `event` as one line with the time in front; line breaks inside it are written as
  // "\n" (backslash, n) and '\r' likewise, so that each event stays one line. Nothing when the
  // log is closed. A line that cannot be written gives one line on standard error and closes
  // the log.
  void Write(const std::string& event);

 private:
  std::FILE* file_ = nullptr;
  std::string name_;
};

// A file service over the one in use that tells `log` of each file written (its name and size,
// when it is closed), each file deleted (name and size), and each folder made or removed; a
// failed attempt is logged with "failed" or "not". Every call goes to the wrapped service
// unchanged. Installs itself as Files() and puts the previous service back when it goes.
class LoggedFiles final : public platform::ForwardingFileSystem {
 public:
  explicit LoggedFiles(RunLog& log);
  ~LoggedFiles() override;

  int OpenReadWrite(const std::string& path) override;
  int Create(const std::string& path) override;
  int CreateNew(const std::string& path) override;
  int Write(int handle, const void* buffer, int count) override;
  bool Close(int handle) override;
  bool DeleteFile(const std::string& path) override;
  bool CreateDir(const std::string& path) override;
  bool RemoveDir(const std::string& path) override;

 private:
  // A file open for writing: its name, and whether anything has been written to it (a file
  // made by Create counts as written, empty or not).
  struct OpenFile {
    std::string path;
    bool written = false;
  };
  int Track(int handle, const std::string& path, bool written);

  RunLog& log_;
  platform::FileSystem* previous_;
  std::map<int, OpenFile> open_;
};

}  // namespace app
