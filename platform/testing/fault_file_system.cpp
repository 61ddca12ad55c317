/*
 * Wraps another file service and puts each counted call through Decide before it reaches that
 * service. Decide files the call under its upper-case full Windows path, refuses it for an absent
 * or write-protected drive, and then advances every matching rule. When a call is refused, it
 * returns the service's failure value without asking the wrapped service. Opens record handle to
 * full path in handles_, and FindFirst records listing handle to pattern in listings_, so later
 * calls by handle are counted and matched under the opening path. Construction installs the object
 * as Files() and destruction puts back the service it replaced, so instances that overlap must end
 * in the reverse order of their making.
 */
#include "platform/testing/fault_file_system.h"

#include <algorithm>

#include "platform/files/windows_path.h"

namespace platform::testing {
namespace {

// Indexed by the value of Op, so the order must follow the enum for injected() lines to name the
// right call; the 18 names match kOpCount.
constexpr std::array<const char*, kOpCount> kOpNames = {
    "OpenRead",  "OpenReadWrite", "Create",      "Seek",        "Read",       "Write",
    "Close",     "GetFileDate",   "SetFileDate", "FileExists",  "DeleteFile", "CreateDir",
    "RemoveDir", "GetAttr",       "SetAttr",     "GetFileSize", "FindFirst",  "FindNext",
};

const char* NameOf(Op op) { return kOpNames[static_cast<std::size_t>(op)]; }

// Both cases of a letter map to 0..25, so 'c' and 'C' give 2; any other character gives no drive.
std::optional<std::size_t> DriveIndex(char drive) {
  if (drive >= 'a' && drive <= 'z') return static_cast<std::size_t>(drive - 'a');
  if (drive >= 'A' && drive <= 'Z') return static_cast<std::size_t>(drive - 'A');
  return std::nullopt;
}

}  // namespace

// A null base falls back to NativeFiles(), not to the Files() in use, and SetFiles(this) runs as
// previous_ is initialised, so the object is Files() from here on.
FaultFileSystem::FaultFileSystem(FileSystem* base)
    : ForwardingFileSystem(base != nullptr ? *base : NativeFiles()), previous_(SetFiles(this)) {}

FaultFileSystem::~FaultFileSystem() { SetFiles(previous_); }

// The prefix is stored upper-cased because Decide compares it with the upper-cased path, and
// short_bytes -1 marks a plain failure. An n of 0 or less never fires with kOnce, but fires from
// the first matching call with kFromThenOn, since seen is at least 1 when compared.
void FaultFileSystem::FailNth(Op op, int n, std::string prefix, Repeat repeat) {
  rules_.push_back(Rule{op, n, AsciiUpper(prefix), repeat, -1});
}

// A negative byte count is clamped to 0, so it becomes an empty write rather than the -1 that
// marks a failure rule.
void FaultFileSystem::ShortWriteNth(int n, int bytes, std::string prefix) {
  rules_.push_back(Rule{Op::kWrite, n, AsciiUpper(prefix), Repeat::kOnce, std::max(bytes, 0)});
}

// Drive yields null for anything but a letter, so this and the setters below silently ignore such
// characters.
void FaultFileSystem::RemoveMedium(char drive) {
  if (DriveState* state = Drive(drive)) state->absent = true;
}
void FaultFileSystem::InsertMedium(char drive) {
  if (DriveState* state = Drive(drive)) state->absent = false;
}
void FaultFileSystem::WriteProtect(char drive) {
  if (DriveState* state = Drive(drive)) state->write_protected = true;
}
void FaultFileSystem::RemoveWriteProtect(char drive) {
  if (DriveState* state = Drive(drive)) state->write_protected = false;
}
void FaultFileSystem::SetDiskSize(char drive, std::int64_t bytes) {
  if (DriveState* state = Drive(drive)) state->size = bytes;
}
void FaultFileSystem::SetProgramPath(std::string path) { program_path_ = std::move(path); }

// Rules go with their seen counters, so a rule added later counts from zero. Counts, injected
// lines, open handles and listings are kept.
void FaultFileSystem::ClearFaults() {
  rules_.clear();
  drives_.fill(DriveState{});
  program_path_.reset();
}

// The path is only upper-cased, not resolved, so callers must pass the full path the call was
// filed under.
int FaultFileSystem::Calls(Op op, std::string_view path) const {
  if (path.empty()) return totals_[static_cast<std::size_t>(op)];
  const auto it = calls_.find({op, AsciiUpper(path)});
  return it == calls_.end() ? 0 : it->second;
}

// The drive letter of the current folder, or C when that is empty, anchors relative paths, and
// drive folders come straight from the wrapped service even for an absent medium. For example,
// OUT.BIN with C:\WORK current becomes C:\WORK\OUT.BIN. Text the parser rejects is used as given.
std::string FaultFileSystem::FullPath(std::string_view path) {
  const std::string current = Inner().GetCurrentDir();
  const char drive = current.empty() ? 'C' : current[0];
  const std::optional<WindowsPath> parsed =
      ParseWindowsPath(path, drive, [this](char d) { return Inner().GetDriveDir(d); });
  return parsed.has_value() ? parsed->Text() : std::string(path);
}

FaultFileSystem::DriveState* FaultFileSystem::Drive(char drive) {
  const std::optional<std::size_t> index = DriveIndex(drive);
  return index.has_value() ? &drives_[*index] : nullptr;
}

// Only text that starts with a letter and a colon has drive state, so the empty path of an unknown
// handle meets no drive fault.
const FaultFileSystem::DriveState* FaultFileSystem::DriveOfPath(const std::string& path) const {
  if (path.size() < 2 || path[1] != ':') return nullptr;
  const std::optional<std::size_t> index = DriveIndex(path[0]);
  return index.has_value() ? &drives_[*index] : nullptr;
}

// An unknown handle yields "", which only rules with an empty prefix match.
std::string FaultFileSystem::PathOfHandle(int handle) const {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? "" : it->second;
}

FaultFileSystem::Verdict FaultFileSystem::Decide(Op op, const std::string& full_path, Writes writes,
                                                 int* short_bytes) {
  // Counting comes first, so calls refused below still show in Calls.
  ++totals_[static_cast<std::size_t>(op)];
  ++calls_[{op, AsciiUpper(full_path)}];
  const std::string what = std::string(NameOf(op)) + " " + full_path + ": ";

  // Drive faults return before the rule loop, so a call they refuse advances no rule's seen count.
  if (const DriveState* drive = DriveOfPath(full_path); drive != nullptr) {
    if (drive->absent) {
      injected_.push_back(what + "no medium");
      return Verdict::kFail;
    }
    if (drive->write_protected && writes == Writes::kYes) {
      injected_.push_back(what + "write-protected");
      return Verdict::kFail;
    }
  }

  const std::string upper = AsciiUpper(full_path);
  const Rule* hit = nullptr;
  // Every matching rule advances seen even after another rule has fired, so each rule counts
  // independently; the earliest added rule that fires decides the call.
  for (Rule& rule : rules_) {
    if (rule.op != op || upper.compare(0, rule.prefix.size(), rule.prefix) != 0) continue;
    ++rule.seen;
    // For example, with n 2 and kFromThenOn, matching calls 1, 2, 3 and 4 give pass, fail, fail,
    // fail; with kOnce only call 2 fails.
    const bool fires =
        rule.seen == rule.n || (rule.repeat == Repeat::kFromThenOn && rule.seen > rule.n);
    if (fires && hit == nullptr) hit = &rule;
  }
  if (hit == nullptr) return Verdict::kPass;
  if (hit->short_bytes >= 0 && short_bytes != nullptr) {
    *short_bytes = hit->short_bytes;
    return Verdict::kShort;  // logged by Write, which knows the count
  }
  injected_.push_back(what + "failed");
  return Verdict::kFail;
}

// The wrapped service gets the caller's own path, while Decide and handles_ use the resolved one.
// A handle is filed only when the open returned one that is not negative.
int FaultFileSystem::Open(Op op, const std::string& path, Writes writes,
                          int (FileSystem::*open)(const std::string&)) {
  const std::string full = FullPath(path);
  if (Decide(op, full, writes) != Verdict::kPass) return -1;
  const int handle = (Inner().*open)(path);
  if (handle >= 0) handles_[handle] = full;
  return handle;
}

int FaultFileSystem::OpenRead(const std::string& path) {
  return Open(Op::kOpenRead, path, Writes::kNo, &FileSystem::OpenRead);
}

int FaultFileSystem::OpenReadWrite(const std::string& path) {
  return Open(Op::kOpenReadWrite, path, Writes::kYes, &FileSystem::OpenReadWrite);
}

int FaultFileSystem::Create(const std::string& path) {
  return Open(Op::kCreate, path, Writes::kYes, &FileSystem::Create);
}

// A failed CreateNew reports a failure, never kNameTaken: the name was not looked at.
int FaultFileSystem::CreateNew(const std::string& path) {
  // Counted and matched as kCreate, so Create rules also catch CreateNew.
  return Open(Op::kCreate, path, Writes::kYes, &FileSystem::CreateNew);
}

std::int64_t FaultFileSystem::Seek(int handle, std::int64_t offset) {
  // Calls by handle are judged under the path recorded at open, so removing a drive's medium later
  // also fails these calls.
  if (Decide(Op::kSeek, PathOfHandle(handle), Writes::kNo) != Verdict::kPass) return -1;
  return Inner().Seek(handle, offset);
}

int FaultFileSystem::Read(int handle, void* buffer, int count) {
  if (Decide(Op::kRead, PathOfHandle(handle), Writes::kNo) != Verdict::kPass) return -1;
  return Inner().Read(handle, buffer, count);
}

int FaultFileSystem::Write(int handle, const void* buffer, int count) {
  const std::string path = PathOfHandle(handle);
  int short_bytes = 0;
  switch (Decide(Op::kWrite, path, Writes::kYes, &short_bytes)) {
    case Verdict::kFail:
      return -1;
    case Verdict::kShort:
      // Only a request larger than the rule's count is cut and logged. For example, with a count
      // of 3 a 5-byte write stores 3 bytes, while a 2-byte write goes through whole and unlogged,
      // and the spent kOnce rule never fires again.
      if (short_bytes < count) {
        injected_.push_back("Write " + path + ": short, " + std::to_string(short_bytes) + " of " +
                            std::to_string(count) + " bytes");
        return Inner().Write(handle, buffer, short_bytes);
      }
      return Inner().Write(handle, buffer, count);
    case Verdict::kPass:
      break;
  }
  return Inner().Write(handle, buffer, count);
}

bool FaultFileSystem::Close(int handle) {
  // Decide runs before the erase so the call is still filed under its path; the erase and the
  // inner close happen whatever the verdict.
  const Verdict verdict = Decide(Op::kClose, PathOfHandle(handle), Writes::kNo);
  handles_.erase(handle);
  const bool closed = Inner().Close(handle);  // a failing close still lets go of the file
  return verdict == Verdict::kPass && closed;
}

DosDateTime FaultFileSystem::GetFileDate(int handle) {
  if (Decide(Op::kGetFileDate, PathOfHandle(handle), Writes::kNo) != Verdict::kPass) {
    return kNoDate;
  }
  return Inner().GetFileDate(handle);
}

bool FaultFileSystem::SetFileDate(int handle, DosDateTime date) {
  if (Decide(Op::kSetFileDate, PathOfHandle(handle), Writes::kYes) != Verdict::kPass) {
    return false;
  }
  return Inner().SetFileDate(handle, date);
}

// Counted under kGetAttr, so rules and counts are shared with GetAttr by path.
int FaultFileSystem::GetFileAttr(int handle) {
  if (Decide(Op::kGetAttr, PathOfHandle(handle), Writes::kNo) != Verdict::kPass) return -1;
  return Inner().GetFileAttr(handle);
}

std::int64_t FaultFileSystem::GetFileSize(int handle) {
  if (Decide(Op::kGetFileSize, PathOfHandle(handle), Writes::kNo) != Verdict::kPass) return -1;
  return Inner().GetFileSize(handle);
}

bool FaultFileSystem::FileExists(const std::string& path) {
  // A refused call reads the same as a missing file.
  if (Decide(Op::kFileExists, FullPath(path), Writes::kNo) != Verdict::kPass) return false;
  return Inner().FileExists(path);
}

bool FaultFileSystem::DeleteFile(const std::string& path) {
  if (Decide(Op::kDeleteFile, FullPath(path), Writes::kYes) != Verdict::kPass) return false;
  return Inner().DeleteFile(path);
}

bool FaultFileSystem::CreateDir(const std::string& path) {
  if (Decide(Op::kCreateDir, FullPath(path), Writes::kYes) != Verdict::kPass) return false;
  return Inner().CreateDir(path);
}

bool FaultFileSystem::RemoveDir(const std::string& path) {
  if (Decide(Op::kRemoveDir, FullPath(path), Writes::kYes) != Verdict::kPass) return false;
  return Inner().RemoveDir(path);
}

int FaultFileSystem::GetAttr(const std::string& path) {
  if (Decide(Op::kGetAttr, FullPath(path), Writes::kNo) != Verdict::kPass) return -1;
  return Inner().GetAttr(path);
}

bool FaultFileSystem::SetAttr(const std::string& path, int attr) {
  if (Decide(Op::kSetAttr, FullPath(path), Writes::kYes) != Verdict::kPass) return false;
  return Inner().SetAttr(path, attr);
}

int FaultFileSystem::FindFirst(const std::string& pattern, int mask, SearchRec& rec) {
  const auto [folder, name] = SplitPattern(pattern);
  std::string full = FullPath(folder);
  // The resolved folder gets a trailing backslash unless it already has one before the name is
  // appended, so that rules see the pattern as a full path.
  if (full.empty() || full.back() != '\\') full += '\\';
  full += name;
  if (Decide(Op::kFindFirst, full, Writes::kNo) != Verdict::kPass) {
    // With -1 as the listing handle, a following FindNext or FindClose finds no entry in
    // listings_.
    rec.handle = -1;
    return kErrorNotReady;
  }
  const int code = Inner().FindFirst(pattern, mask, rec);
  // Only a listing the wrapped service opened is recorded, under its handle.
  if (code == 0) listings_[rec.handle] = full;
  return code;
}

int FaultFileSystem::FindNext(SearchRec& rec) {
  const auto it = listings_.find(rec.handle);
  // An unrecorded listing is judged under "", so only rules with an empty prefix can refuse it.
  const std::string full = it == listings_.end() ? "" : it->second;
  if (Decide(Op::kFindNext, full, Writes::kNo) != Verdict::kPass) return kErrorNotReady;
  return Inner().FindNext(rec);
}

// FindClose is neither counted nor refused, so a listing can always be released.
void FaultFileSystem::FindClose(SearchRec& rec) {
  listings_.erase(rec.handle);
  Inner().FindClose(rec);
}

std::int64_t FaultFileSystem::DiskSize(char drive) {
  if (const DriveState* state = Drive(drive); state != nullptr) {
    // An absent medium wins over a chosen size, which applies only while the medium is in.
    if (state->absent) return -1;
    if (state->size.has_value()) return *state->size;
  }
  return Inner().DiskSize(drive);
}

std::string FaultFileSystem::GetDriveDir(char drive) {
  if (const DriveState* state = Drive(drive); state != nullptr && state->absent) return "";
  return Inner().GetDriveDir(drive);
}

// This and GetFileIdentity have no Op, so they are only refused for an absent medium and never
// counted or ruled.
bool FaultFileSystem::SetCurrentDir(const std::string& path) {
  const DriveState* drive = DriveOfPath(FullPath(path));
  if (drive != nullptr && drive->absent) return false;
  return Inner().SetCurrentDir(path);
}

std::string FaultFileSystem::ProgramPath() {
  return program_path_.has_value() ? *program_path_ : Inner().ProgramPath();
}

bool FaultFileSystem::GetFileIdentity(const std::string& path, FileIdentity& id) {
  const DriveState* drive = DriveOfPath(FullPath(path));
  if (drive != nullptr && drive->absent) return false;
  return Inner().GetFileIdentity(path, id);
}

}  // namespace platform::testing
