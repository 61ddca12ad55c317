/*
 * Keeps one sandbox folder per process that holds temporary drives, with helpers to write, read
 * and remove host files, a tree listing that checks nothing was written outside the drives' root,
 * and a file service that counts opens. Sandbox::Get builds the sandbox on its first call. The
 * constructor makes a uniquely named folder and points TMPDIR at it only while TempDrives is made,
 * so the drives' root lands inside it. CountingFiles installs itself with SetFiles when made and
 * puts back the service it replaced when destroyed.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/testing/temp_drives.h"

namespace fuzz {
namespace fs = std::filesystem;
namespace {

// $TMPDIR when set, else /dev/shm when it is a folder, else the system's temporary folder.
fs::path TemporaryBase() {
  // An empty TMPDIR counts as unset.
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
    return tmpdir;
  }
  std::error_code ec;
  // The error_code form returns false instead of throwing when /dev/shm is missing.
  if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path();
}

fs::path MakeUniqueFolder(const fs::path& base) {
  std::random_device random;
  // create_directory returns false when the name already exists, so a collision retries with a
  // fresh random number, up to 100 times.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder = base / ("tabrivant-fuzz-" + std::to_string(random()));
    std::error_code ec;
    if (fs::create_directory(folder, ec)) return folder;
  }
  Fail("cannot make a sandbox folder in " + base.string());
}

Sandbox::Entry::Kind KindOf(const fs::file_status& status) {
  // Tested first because the status comes from symlink_status, so a link is reported as a link
  // even when it points at a folder.
  if (fs::is_symlink(status)) return Sandbox::Entry::Kind::kLink;
  if (fs::is_directory(status)) return Sandbox::Entry::Kind::kFolder;
  if (fs::is_regular_file(status)) return Sandbox::Entry::Kind::kFile;
  return Sandbox::Entry::Kind::kOther;
}

}  // namespace

void Fail(std::string_view what) {
  // %.*s is used because a string_view need not end in a null.
  std::fprintf(stderr, "check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

Sandbox& Sandbox::Get() {
  // A function-local static is made once on first use and destroyed at a normal exit, which runs
  // the destructor that removes the folder.
  static Sandbox sandbox;
  return sandbox;
}

Sandbox::Sandbox() {
  const fs::path sandbox = MakeUniqueFolder(TemporaryBase());
  sandbox_ = sandbox.string();
  // TempDrives makes its root in the temporary folder: make that the sandbox.
  const char* saved = std::getenv("TMPDIR");
  // The old value is copied before setenv, because the pointer from getenv may not stay valid once
  // the variable changes.
  const std::string saved_value = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", sandbox_.c_str(), 1);
  // This must run while TMPDIR still names the sandbox.
  drives_ = std::make_unique<platform::testing::TempDrives>("cz");
  if (saved != nullptr) {
    ::setenv("TMPDIR", saved_value.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  root_ = drives_->root();
}

Sandbox::~Sandbox() {
  // TempDrives is torn down first, then whatever is left is removed, with errors ignored.
  drives_.reset();
  std::error_code ec;
  fs::remove_all(sandbox_, ec);
}

std::string Sandbox::HostPath(std::string_view windows_path) const {
  return drives_->HostPath(windows_path);
}

std::string Sandbox::Host(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

void Sandbox::MakeFolder(std::string_view relative) const {
  std::error_code ec;
  fs::create_directories(Host(relative), ec);
  // is_directory also catches a path that already exists as something other than a folder.
  if (ec || !fs::is_directory(Host(relative))) Fail("cannot make " + Host(relative));
}

void Sandbox::WriteHostFile(const std::string& host_path, std::uint32_t zero_prefix,
                            std::string_view bytes) {
  {
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    // Seeking past the end of the truncated file leaves a hole. For example, prefix 4096 and bytes
    // "ab" give a 4098-byte file whose first 4096 bytes read as zero.
    if (zero_prefix > 0) out.seekp(zero_prefix);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + host_path);
  }
  // A hole at the end is not written by the stream: give the file its full length.
  std::error_code ec;
  // With no bytes the stream writes nothing, so the length would stay 0.
  if (bytes.empty() && zero_prefix > 0) fs::resize_file(host_path, zero_prefix, ec);
  if (ec) Fail("cannot extend " + host_path);
}

std::string Sandbox::ReadHostFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) Fail("cannot read " + host_path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Sandbox::RemoveHostFile(const std::string& host_path) {
  std::error_code ec;
  fs::remove(host_path, ec);
  if (ec) Fail("cannot remove " + host_path);
}

void Sandbox::SetHostReadOnly(const std::string& host_path, bool read_only) {
  std::error_code ec;
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if (read_only) {
    fs::permissions(host_path, write, fs::perm_options::remove, ec);
  } else {
    // Clearing read-only gives back only the owner's write bit.
    fs::permissions(host_path, fs::perms::owner_write, fs::perm_options::add, ec);
  }
  if (ec) Fail("cannot change the permissions of " + host_path);
}

std::vector<Sandbox::Entry> Sandbox::Tree() const {
  std::error_code ec;
  std::vector<std::string> beside_root;
  for (fs::directory_iterator it(sandbox_, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    beside_root.push_back(it->path().string());
  }
  if (ec) Fail("cannot list " + sandbox_);
  // Compared as strings, so the listing must spell the path exactly as root_ does.
  if (beside_root.size() != 1 || beside_root[0] != root_) {
    Fail("the sandbox " + sandbox_ + " holds something beside the drives' root");
  }

  std::vector<Entry> entries;
  const fs::path root(root_);
  for (fs::recursive_directory_iterator it(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    Entry entry;
    entry.path = it->path().lexically_relative(root).string();
    entry.kind = KindOf(status);
    if (entry.kind == Entry::Kind::kFile) entry.size = it->file_size(ec);
    if (ec) break;
    entries.push_back(std::move(entry));
  }
  if (ec) Fail("cannot list " + root_ + ": " + ec.message());
  // Directory order is unspecified, so sorting makes two trees comparable with ==.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return entries;
}

void Sandbox::EmptyFolder(std::string_view relative) const {
  const std::string folder = Host(relative);
  std::error_code ec;
  std::vector<fs::path> inside;
  // Paths are collected first so the folder is not changed while it is being iterated.
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    inside.push_back(it->path());
  }
  if (ec) Fail("cannot list " + folder);
  for (const fs::path& path : inside) {
    fs::remove_all(path, ec);
    if (ec) Fail("cannot remove " + path.string());
  }
}

CountingFiles::CountingFiles(platform::FileSystem& base)
    : ForwardingFileSystem(base), previous_(platform::SetFiles(this)) {}

CountingFiles::~CountingFiles() {
  // SetFiles returns &Files(), which is never null. Passing nullptr when the replaced service was
  // the native one leaves nothing installed.
  platform::SetFiles(previous_ == &platform::NativeFiles() ? nullptr : previous_);
}

int CountingFiles::Opened(int handle) {
  // A negative handle is a failed open and is not counted.
  if (handle >= 0) ++open_handles_;
  return handle;
}

int CountingFiles::OpenRead(const std::string& path) {
  ++open_reads_;
  return Opened(Inner().OpenRead(path));
}
int CountingFiles::OpenReadWrite(const std::string& path) {
  return Opened(Inner().OpenReadWrite(path));
}
int CountingFiles::Create(const std::string& path) { return Opened(Inner().Create(path)); }
int CountingFiles::CreateNew(const std::string& path) { return Opened(Inner().CreateNew(path)); }
bool CountingFiles::Close(int handle) {
  // Decremented for every call, even when the inner Close fails.
  --open_handles_;
  return Inner().Close(handle);
}

}  // namespace fuzz
