/*
 * Writes timestamped one-line events to an append-only host file, and wraps the installed file
 * service so that files written or deleted and folders made or removed are reported there. RunLog
 * owns the FILE handle; after the first failed write it closes the handle, and every later Write
 * returns at once. LoggedFiles replaces the global file service while it lives and restores the
 * previous one when destroyed, so the RunLog it refers to must outlive it. It keeps each handle
 * opened for writing in a map and logs that file, with its size, only when it is closed.
 */
#include "app/run_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "app/console.h"
#include "platform/files/host_path.h"
#include "platform/files/paths.h"

namespace app {

namespace {

std::string Now() {
  const std::time_t now = std::time(nullptr);
  // If localtime fails, the buffer stays empty and the event line starts with just the separating
  // space.
  char text[32] = "";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  }
  return text;
}

// Example: "a\nb" becomes the four characters a, backslash, n, b.
std::string OneLine(const std::string& event) {
  std::string line;
  for (char c : event) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

std::string SizeText(std::int64_t bytes) {
  // A negative size, such as the -1 DeleteFile keeps when its lookup fails, prints as "size
  // unknown".
  return bytes < 0 ? "size unknown" : platform::DecimalText(bytes) + " bytes";
}

}  // namespace

RunLog::~RunLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RunLog::Open(const std::string& name) {
  name_ = name;
  file_ = platform::AppendToCommandLineFile(name);
  if (file_ == nullptr) {
    std::fprintf(stderr, "%s: cannot write the log %s: %s; going on without it\n", kProgramName,
                 name.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

void RunLog::Write(const std::string& event) {
  if (file_ == nullptr) return;
  const std::string line = Now() + " " + OneLine(event) + "\n";
  // Flushing after each line lets a flush failure be caught here; closing on failure makes every
  // later Write return at the null check.
  if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
    std::fprintf(stderr, "%s: cannot write the log %s: %s; going on without it\n", kProgramName,
                 name_.c_str(), std::strerror(errno));
    std::fclose(file_);
    file_ = nullptr;
  }
}

LoggedFiles::LoggedFiles(RunLog& log)
    : ForwardingFileSystem(platform::Files()), log_(log), previous_(&platform::Files()) {
  platform::SetFiles(this);
}

LoggedFiles::~LoggedFiles() { platform::SetFiles(previous_); }

int LoggedFiles::Track(int handle, const std::string& path, bool written) {
  // A negative handle is returned unchanged and not tracked.
  if (handle >= 0) open_[handle] = OpenFile{path, written};
  return handle;
}

int LoggedFiles::OpenReadWrite(const std::string& path) {
  return Track(Inner().OpenReadWrite(path), path, false);
}

int LoggedFiles::Create(const std::string& path) {
  const int handle = Inner().Create(path);
  if (handle < 0) log_.Write("file " + path + ": create failed");
  return Track(handle, path, true);
}

int LoggedFiles::CreateNew(const std::string& path) {
  const int handle = Inner().CreateNew(path);
  // A result of platform::kNameTaken is not logged; any other negative result is.
  if (handle < 0 && handle != platform::kNameTaken) log_.Write("file " + path + ": create failed");
  return Track(handle, path, true);
}

int LoggedFiles::Write(int handle, const void* buffer, int count) {
  const int done = Inner().Write(handle, buffer, count);
  auto it = open_.find(handle);
  // Marks the file by the requested count, whatever the inner write returned.
  if (it != open_.end() && count > 0) it->second.written = true;
  return done;
}

bool LoggedFiles::Close(int handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return Inner().Close(handle);
  const OpenFile file = it->second;
  open_.erase(it);
  // The size is read before Close, while the handle is still valid.
  const std::int64_t size = file.written ? Inner().GetFileSize(handle) : 0;
  const bool closed = Inner().Close(handle);
  if (file.written) {
    log_.Write("file written " + file.path + ", " + SizeText(size) +
               (closed ? "" : ", close failed"));
  }
  return closed;
}

bool LoggedFiles::DeleteFile(const std::string& path) {
  std::int64_t size = -1;
  platform::SearchRec rec;
  // FindClose runs whether or not FindFirst found the file.
  if (Inner().FindFirst(path, platform::kAttrAnyFile, rec) == 0) size = rec.size;
  Inner().FindClose(rec);
  const bool deleted = Inner().DeleteFile(path);
  log_.Write((deleted ? "file deleted " : "file not deleted ") + path + ", " + SizeText(size));
  return deleted;
}

bool LoggedFiles::CreateDir(const std::string& path) {
  const bool made = Inner().CreateDir(path);
  log_.Write((made ? "folder made " : "folder not made ") + path);
  return made;
}

bool LoggedFiles::RemoveDir(const std::string& path) {
  const bool removed = Inner().RemoveDir(path);
  log_.Write((removed ? "folder removed " : "folder not removed ") + path);
  return removed;
}

}  // namespace app
