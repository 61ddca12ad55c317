// Extraction benchmark: the setup's ExtractArchive against the bare loop of the access pattern
// it must keep and against `tar -xf` of the same files, the wizard's own install path (step 9)
// against the same loop, the cost per entry as a folder fills up, the system calls per entry
// and the peak memory. Prints figures; asserts nothing.
//
//   tabrivant-bench-extract [--work DIR] [--shape MIBxENTRIES]... [--rounds N]
//                           [--small N] [--large N]
//
// Each --shape is a 3-file set of MIB MiB of data and ENTRIES entries per file; by default two:
// 64x2000 (6,001 entries) and 32x1000 (3,001 entries). For each, every round times the
// extraction, tar, two bare loops of system calls over the same set (BareLoop: the access
// pattern the extraction must keep, and that pattern with the calls the host's file rules
// add) and the wizard's install, one after the other, each after the file system's dirty data
// are written out; each figure is the median of the rounds'
// ratios. The headline is the extraction against the bare loop of the pattern: the floor on
// the machine at hand. System calls per
// entry come from the raw_syscalls tracepoint when it is readable, else from `strace -c -f`
// over a run of this program in a hidden mode, less a run that only starts the same way.
//
// The disk set is written straight to the host (headers built by the disk-set writer's
// encoder, data from a fixed pseudo-random sequence), so generating it takes no memory either.
// The extraction runs on the headless backend with a status-line hook and a pump hook, as the
// wizard's window would have them.
#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "diskset/archive.h"
#include "diskset/extract.h"
#include "diskset/state.h"
#include "diskset/writer.h"
#include "platform/files/file_system.h"
#include "platform/files/file_system_posix.h"
#include "platform/files/forwarding_file_system.h"
#include "platform/widgets/ui_headless.h"
#include "tools/diskset/host_drives.h"
#include "wizard/dos_setup.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts the file-service calls that pass through it.
class CountingFiles final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::uint64_t calls = 0;
  // The program's path, as the wizard looks for the disk set beside it: `program_path` when
  // set.
  std::string program_path;

  std::string ProgramPath() override {
    if (program_path.empty()) return ForwardingFileSystem::ProgramPath();
    ++calls;
    return program_path;
  }

 protected:
  platform::FileSystem& Inner() override {
    ++calls;
    return ForwardingFileSystem::Inner();
  }
};

// Counts the system calls this thread makes (not its children), through the kernel's
// raw_syscalls:sys_enter tracepoint. Needs tracefs and the permission to count it (root, or a
// low perf_event_paranoid); without them it counts nothing and says so. While one is open,
// every system call on the machine takes the kernel's slower traced path, so timed runs
// have none open.
class SyscallCounter {
 public:
  SyscallCounter() {
    long id = -1;
    for (const char* events : {"/sys/kernel/tracing/events", "/sys/kernel/debug/tracing/events"}) {
      std::ifstream in(std::string(events) + "/raw_syscalls/sys_enter/id");
      if (in >> id) break;
      id = -1;
    }
    if (id < 0) return;
    perf_event_attr attr = {};
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.size = sizeof attr;
    attr.config = static_cast<std::uint64_t>(id);
    fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~SyscallCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  SyscallCounter(const SyscallCounter&) = delete;
  SyscallCounter& operator=(const SyscallCounter&) = delete;

  bool ok() const { return fd_ >= 0; }
  // System calls so far (0 when not ok()).
  std::uint64_t count() const {
    std::uint64_t value = 0;
    if (fd_ < 0 || ::read(fd_, &value, sizeof value) != sizeof value) return 0;
    return value;
  }

 private:
  int fd_ = -1;
};

// A fixed pseudo-random byte sequence (xorshift64).
class Bytes {
 public:
  void Fill(char* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (left_ == 0) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        word_ = state_;
        left_ = 8;
      }
      out[i] = static_cast<char>(word_ & 0xFF);
      word_ >>= 8;
      --left_;
    }
  }
  std::uint64_t Next() {
    char b[8];
    Fill(b, 8);
    std::uint64_t v = 0;
    for (char c : b) v = v << 8 | static_cast<unsigned char>(c);
    return v;
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
  std::uint64_t word_ = 0;
  int left_ = 0;
};

void Put(std::ofstream& out, std::string_view bytes) {
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void PutHeader(std::ofstream& out, const diskset::ArchiveHeader& h) {
  Put(out, std::string_view(reinterpret_cast<const char*>(h.bytes.data()), h.bytes.size()));
}

void PutData(std::ofstream& out, Bytes& random, std::int64_t n) {
  std::array<char, 65536> chunk;
  while (n > 0) {
    const auto k = static_cast<std::size_t>(std::min<std::int64_t>(n, chunk.size()));
    random.Fill(chunk.data(), k);
    out.write(chunk.data(), static_cast<std::streamsize>(k));
    n -= static_cast<std::int64_t>(k);
  }
}

// Entry sizes of one file: varied (from empty to about three times the mean, most of them
// small), adding up to `total` data bytes.
std::vector<std::int64_t> EntrySizes(Bytes& random, int count, std::int64_t total) {
  std::vector<double> weights(count);
  double sum = 0;
  for (double& w : weights) {
    const double u = static_cast<double>(random.Next() % 1000000) / 1000000.0;
    w = u * u * u;  // many small entries, a few large ones
    sum += w;
  }
  std::vector<std::int64_t> sizes(count);
  std::int64_t used = 0;
  for (int i = 0; i < count; ++i) {
    sizes[i] = static_cast<std::int64_t>(weights[i] / sum * static_cast<double>(total));
    used += sizes[i];
  }
  sizes.back() += total - used;
  return sizes;
}

std::string EntryName(int set, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "S%dE%05d.DAT", set, i);
  return name;
}

// Writes file n of a disk set into `dir`: DISK1.EXE with a 58000-byte stub, or a DISKn.BIN.
// Returns the data bytes of its entries.
std::int64_t WriteSetFile(const fs::path& dir, int n, int entries, std::int64_t data_bytes,
                          Bytes& random) {
  std::ofstream out(dir / diskset::DiskSetFileName(n), std::ios::binary | std::ios::trunc);
  const std::string version = "9.99";
  std::int64_t written = 0;
  if (n == 1) {
    const std::int32_t stub = diskset::kFirstScanOffset;
    PutData(out, random, stub);
    Put(out, diskset::kArchiveMarker);
    PutHeader(out, diskset::MakeHeader("", 0, 0, version));
    PutHeader(out, diskset::MakeHeader("INSTALL.EXE", stub, diskset::kDefaultEntryDate, version));
    written += stub;
  } else {
    PutHeader(out, diskset::MakeHeader("", 0, 0, version));
  }
  const std::vector<std::int64_t> sizes = EntrySizes(random, entries, data_bytes);
  for (int i = 0; i < entries; ++i) {
    PutHeader(out, diskset::MakeHeader(EntryName(n, i), static_cast<std::int32_t>(sizes[i]),
                                       diskset::kDefaultEntryDate, version));
    PutData(out, random, sizes[i]);
    written += sizes[i];
  }
  return written;
}

// Writes out the dirty data of the file system that holds `dir`, so that a timed run starts
// without the writeback of the runs and deletions before it.
void Settle(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

void EmptyFolder(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
}

// The number of files in `dir` and their bytes, added up, as one figure to compare.
std::pair<std::size_t, std::uintmax_t> FolderBytes(const fs::path& dir) {
  std::pair<std::size_t, std::uintmax_t> total{0, 0};
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    ++total.first;
    total.second += e.file_size();
  }
  return total;
}

// Peak resident memory of this process so far, in KiB (Linux), or -1.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

struct Extraction {
  double seconds = 0;
  std::uint64_t file_calls = 0;
  std::int64_t syscalls = -1;  // -1: not counted
  std::uint64_t folder_listings = 0;
  bool failed = false;
};

enum class Measure { kTime, kSystemCalls };

// Extracts sets `first` to `last` of the disk set in S:\ into T:\ with the pump running.
Extraction Extract(CountingFiles& files, int first, int last, Measure measure) {
  std::optional<SyscallCounter> syscalls;
  if (measure == Measure::kSystemCalls) syscalls.emplace();
  diskset::ResetState();
  diskset::SourceDir = "S:\\";
  std::string status_line;
  diskset::SetStatusLineHook([&status_line](const std::string& text) { status_line = text; });
  std::uint64_t pumped = 0;
  platform::headless::SetPumpHook([&pumped] { ++pumped; });
  const std::uint64_t calls_before = files.calls;
  const std::uint64_t listings_before = platform::HostFolderListings();
  const std::uint64_t syscalls_before = syscalls.has_value() ? syscalls->count() : 0;
  const auto start = Clock::now();
  for (int n = first; n <= last; ++n) diskset::ExtractArchive(n, "T:\\");
  Extraction e;
  e.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (syscalls.has_value() && syscalls->ok()) {
    e.syscalls = static_cast<std::int64_t>(syscalls->count() - syscalls_before);
  }
  e.file_calls = files.calls - calls_before;
  e.folder_listings = platform::HostFolderListings() - listings_before;
  e.failed = diskset::CancelRequested;
  diskset::SetStatusLineHook(nullptr);
  platform::headless::SetPumpHook(nullptr);
  return e;
}

// The wizard's own install path, on the headless window: started with the program beside the
// disk set (S:\SETUP.EXE) and C: and D: holding no older installation, walked to step 8 (full
// mode, the install action alone, as it starts) and timed over the Next that runs step 9:
// the extraction into C:\TABRIVAN\ with the window's status line and message pump, then the
// start of INSTALL.EXE, which finds nothing to run it (PATH names an empty folder) and ends
// the program after its box. Returns the seconds of that Next, or -1 when the walk went
// otherwise.
double WizardInstall(CountingFiles& files, const fs::path& empty_dir) {
  wizard::ResetWizardState();
  platform::headless::Reset();
  files.program_path = "S:\\SETUP.EXE";
  std::string error;
  std::unique_ptr<wizard::TInstForm> form = wizard::CreateInstForm(error);
  if (form == nullptr) {
    std::cerr << "the window cannot be made: " << error << "\n";
    std::exit(1);
  }
  platform::App().SetTitle("Tabrivant Setup");
  platform::App().CreateForm(*form);
  platform::App().Run();
  const bool walked =
      platform::headless::Click(*form->RadioButton2) && platform::headless::Click(*form->NextBut) &&
      platform::headless::Click(*form->NextBut) && platform::headless::Click(*form->NextBut) &&
      wizard::CurrentStep == wizard::kStepConfirmInstall;
  double seconds = -1;
  if (walked) {
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", empty_dir.c_str(), 1);
    const auto start = Clock::now();
    platform::headless::Click(*form->NextBut);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::setenv("PATH", path.c_str(), 1);
    if (diskset::CancelRequested) seconds = -1;
  }
  diskset::SetStatusLineHook(nullptr);
  form.reset();
  platform::headless::Reset();
  wizard::ResetWizardState();
  files.program_path.clear();
  return seconds;
}

// The floor the extraction is measured against: the access pattern the extraction must keep,
// written as a bare loop of system calls with no file service, drive table, status line or
// error handling. Per header: the disk-set file opened, the header read, the file closed. Per
// entry: the disk-set file opened again, the destination created new, 4096-byte chunks read
// and written, the date set, both closed. With `host_rules` it also makes the calls the host's
// file rules add: each open's status (only a regular file opens), the source's status again
// when its attributes are asked for (its attribute record is read once, and again only when
// that status shows a change), and a fresh look at the destination folder before each create
// (its status, and the change watch drained).
struct BareRun {
  double seconds = 0;
  std::uint64_t calls = 0;
};

BareRun BareLoop(const fs::path& set_dir, const fs::path& out_dir, bool host_rules) {
  BareRun run;
  std::array<char, 4096> buffer;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {992606400, 0}};
  int watch = -1;
  if (host_rules) {
    watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, out_dir.c_str(),
                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF);
  }
  const auto start = Clock::now();
  for (int n = 1; n <= 3; ++n) {
    const std::string set = (set_dir / diskset::DiskSetFileName(n)).string();
    std::int64_t pos = n == 1 ? diskset::kFirstScanOffset + diskset::kMarkerLength : 0;
    // DISK1.EXE's first named entry is the head entry: its data are the file's first bytes.
    bool head = n == 1;
    for (;;) {
      diskset::ArchiveHeader header;
      int fd = ::open(set.c_str(), O_RDONLY | O_CLOEXEC);
      if (host_rules) {
        struct stat st;
        ::fstat(fd, &st);
        ++run.calls;
      }
      const ssize_t got = ::pread(fd, header.bytes.data(), header.bytes.size(), pos);
      ::close(fd);
      run.calls += 3;
      if (got != diskset::kHeaderLength) break;
      pos += diskset::kHeaderLength;
      const std::int64_t size = header.size();
      if (header.name_length() == 0) continue;
      const std::int64_t data_at = head ? 0 : pos;

      const int src = ::open(set.c_str(), O_RDONLY | O_CLOEXEC);
      ++run.calls;
      if (host_rules) {
        struct stat st;
        ::fstat(src, &st);
        ::fstat(src, &st);
        ::stat(out_dir.c_str(), &st);
        char events[4096];
        ::read(watch, events, sizeof events);
        run.calls += 4;
      }
      const std::string dest = (out_dir / header.name()).string();
      const int dst = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      ++run.calls;
      std::int64_t done = 0;
      for (;;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - done, 4096));
        const ssize_t r = ::pread(src, buffer.data(), want, data_at + done);
        ::pwrite(dst, buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(r, 0)), done);
        run.calls += 2;
        if (r < 4096) break;
        done += r;
        if (done >= size) break;
      }
      ::futimens(dst, times);
      ::close(src);
      ::close(dst);
      run.calls += 3;
      if (!head) pos += size;
      head = false;
    }
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (watch >= 0) ::close(watch);
  return run;
}

double TimeCommand(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    std::cerr << "failed: " << command << "\n";
    std::exit(1);
  }
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The total of `strace -c -o FILE` output ("100.00  0.1  1  12345  67 total"), or -1.
std::int64_t StraceTotal(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::int64_t total = -1;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() >= 5 && w.back() == "total") total = std::stoll(w[3]);
  }
  return total;
}

// The system calls `command` makes with its children, counted by `strace -c -f`, or -1 when
// strace is missing or cannot trace.
std::int64_t StraceCalls(const std::string& command, const fs::path& out) {
  const std::string traced =
      "strace -f -c -o " + Quoted(out.string()) + " " + command + " > /dev/null 2>&1";
  if (std::system(traced.c_str()) != 0) return -1;
  return StraceTotal(out);
}

// One set shape: three files of `mib_per_file` MiB of data and `entries_per_file` entries each
// (DISK1.EXE has its head entry besides).
struct Shape {
  std::int64_t mib_per_file = 0;
  int entries_per_file = 0;
  int entries() const { return 3 * entries_per_file + 1; }
};

struct ShapeFigures {
  Shape shape;
  double data_mb = 0;
  double ours_s = 0;          // median
  double tar_s = 0;           // median
  double ratio = 0;           // median of the per-round ratios
  double ours_to_bare = 0;    // the extraction against the bare loop of the required pattern
  double wizard_to_bare = 0;  // the wizard's install (step 9) against the same loop
  double wizard_s = 0;        // median
  double bare_ratio = 0;      // the bare loop of the required pattern against tar
  double rules_ratio = 0;     // the bare loop with the host's rules against tar
  double ours_to_rules = 0;   // the extraction against the bare loop with the host's rules
  double bare_calls = 0;      // system calls per entry of the two bare loops
  double rules_calls = 0;
  double file_calls = 0;  // file-service calls per entry
  std::uint64_t listings = 0;
  double syscalls = -1;  // per entry, -1: not counted
  const char* syscalls_by = "";
  double tar_syscalls = -1;  // per entry, tar's start-up included
  long peak_kib = -1;
};

// The hidden mode behind the strace count: extracts sets 1 to 3 of `set_dir` into `out_dir`,
// or with `extract` false only starts as the extracting run does, so that the difference of
// the two counts is the extraction's own.
int CountRun(const fs::path& set_dir, const fs::path& out_dir, bool extract) {
  tool::HostDrives drives;
  CountingFiles files(platform::NativeFiles());
  platform::SetFiles(&files);
  drives.Map('S', set_dir);
  drives.Map('T', out_dir);
  if (!extract) {
    platform::Files().FileExists("S:\\DISK1.EXE");  // the drive table read, as the run does
    return 0;
  }
  const Extraction e = Extract(files, 1, 3, Measure::kTime);
  platform::SetFiles(nullptr);
  return e.failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--count-run") {
    return CountRun(argv[2], argv[3], std::string(argv[4]) == "extract");
  }
  fs::path work = fs::temp_directory_path() / "tabrivant-bench";
  std::vector<Shape> shapes;
  int small = 1000;
  int large = 10000;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const std::string v = argv[i + 1];
    if (a == "--work") {
      work = v;
    } else if (a == "--shape") {
      const std::size_t x = v.find('x');
      if (x == std::string::npos) {
        std::cerr << "--shape wants MIBxENTRIES (per file), e.g. 64x2000\n";
        return 2;
      }
      shapes.push_back(Shape{std::stoll(v.substr(0, x)), std::stoi(v.substr(x + 1))});
    } else if (a == "--small") {
      small = std::stoi(v);
    } else if (a == "--large") {
      large = std::stoi(v);
    } else if (a == "--rounds") {
      rounds = std::max(1, std::stoi(v));
    } else {
      std::cerr << "unknown option " << a << "\n";
      return 2;
    }
  }
  if (shapes.empty()) shapes = {Shape{64, 2000}, Shape{32, 1000}};
  EmptyFolder(work);
  const fs::path set_dir = work / "set", out_dir = work / "out", tar_dir = work / "tar-out";
  const fs::path small_dir = work / "set-small", large_dir = work / "set-large";
  for (const fs::path& d : {small_dir, large_dir}) EmptyFolder(d);

  tool::HostDrives drives;
  CountingFiles files(platform::NativeFiles());
  platform::SetFiles(&files);
  // Closed at once: while a counter is open, every system call takes the traced path.
  const bool tracepoint = SyscallCounter().ok();

  // The two folder-filling sets first: their peak memory is the baseline.
  Bytes random;
  std::cout << "generating the sets in " << work << " ...\n" << std::flush;
  WriteSetFile(small_dir, 2, small, static_cast<std::int64_t>(small) * 2048, random);
  WriteSetFile(large_dir, 2, large, static_cast<std::int64_t>(large) * 2048, random);

  // Time per entry as one folder fills up.
  auto per_entry = [&](const fs::path& source, int count) {
    EmptyFolder(out_dir);
    drives.Unmap('S');
    drives.Unmap('T');
    drives.Map('S', source);
    drives.Map('T', out_dir);
    const Extraction e = Extract(files, 2, 2, Measure::kTime);
    if (e.failed) {
      std::cerr << "the extraction failed\n";
      std::exit(1);
    }
    return std::pair(e, e.seconds / count);
  };
  const auto [small_run, small_each] = per_entry(small_dir, small);
  const long small_peak = PeakKiB();
  const auto [large_run, large_each] = per_entry(large_dir, large);
  const long large_peak = PeakKiB();

  // Each shape: the 3-file set against tar, alternating round by round, the median of the
  // rounds' ratios; then the system calls in a run of their own.
  std::vector<ShapeFigures> figures;
  for (const Shape& shape : shapes) {
    ShapeFigures f;
    f.shape = shape;
    EmptyFolder(set_dir);
    std::int64_t data_bytes = 0;
    for (int n = 1; n <= 3; ++n) {
      data_bytes +=
          WriteSetFile(set_dir, n, shape.entries_per_file, shape.mib_per_file << 20, random);
    }
    f.data_mb = static_cast<double>(data_bytes) / 1e6;
    drives.Unmap('S');
    drives.Unmap('T');
    drives.Map('S', set_dir);
    drives.Map('T', out_dir);
    std::vector<double> ours, tars, ratios, bare_ratios, rules_ratios, to_rules, to_bare;
    std::vector<double> wizards, wizard_to_bare;
    const fs::path wizard_c = work / "wizard-c", wizard_d = work / "wizard-d";
    const fs::path no_launchers = work / "no-launchers";
    EmptyFolder(no_launchers);
    const fs::path bare_dir = work / "bare-out";
    Extraction last;
    const fs::path tarball = work / "set.tar";
    for (int round = 0; round < rounds; ++round) {
      EmptyFolder(out_dir);
      Settle(work);
      last = Extract(files, 1, 3, Measure::kTime);
      if (last.failed) {
        std::cerr << "the extraction failed\n";
        return 1;
      }
      ours.push_back(last.seconds);
      if (round == 0) {
        f.peak_kib = PeakKiB();
        TimeCommand("tar -cf " + Quoted(tarball.string()) + " -C " + Quoted(out_dir.string()) +
                    " .");
      }
      EmptyFolder(tar_dir);
      Settle(work);
      tars.push_back(
          TimeCommand("tar -xf " + Quoted(tarball.string()) + " -C " + Quoted(tar_dir.string())));
      ratios.push_back(ours.back() / tars.back());
      EmptyFolder(bare_dir);
      Settle(work);
      const BareRun bare = BareLoop(set_dir, bare_dir, false);
      if (FolderBytes(bare_dir) != FolderBytes(out_dir)) {
        std::cerr << "the bare loop wrote other files than the extraction\n";
        return 1;
      }
      EmptyFolder(bare_dir);
      Settle(work);
      const BareRun rules = BareLoop(set_dir, bare_dir, true);
      bare_ratios.push_back(bare.seconds / tars.back());
      rules_ratios.push_back(rules.seconds / tars.back());
      to_rules.push_back(ours.back() / rules.seconds);
      to_bare.push_back(ours.back() / bare.seconds);

      EmptyFolder(wizard_c);
      EmptyFolder(wizard_d);
      drives.Map('C', wizard_c);
      drives.Map('D', wizard_d);
      Settle(work);
      const double wizard = WizardInstall(files, no_launchers);
      drives.Unmap('C');
      drives.Unmap('D');
      if (wizard < 0 || FolderBytes(wizard_c / "TABRIVAN") != FolderBytes(out_dir)) {
        std::cerr << "the wizard's install did not write the files the extraction wrote\n";
        return 1;
      }
      wizards.push_back(wizard);
      wizard_to_bare.push_back(wizard / bare.seconds);
      f.bare_calls = static_cast<double>(bare.calls) / shape.entries();
      f.rules_calls = static_cast<double>(rules.calls) / shape.entries();
    }
    EmptyFolder(bare_dir);
    EmptyFolder(wizard_c);
    f.ours_to_bare = Median(to_bare);
    f.wizard_to_bare = Median(wizard_to_bare);
    f.wizard_s = Median(wizards);
    f.bare_ratio = Median(bare_ratios);
    f.rules_ratio = Median(rules_ratios);
    f.ours_to_rules = Median(to_rules);
    f.ours_s = Median(ours);
    f.tar_s = Median(tars);
    f.ratio = Median(ratios);
    f.file_calls = static_cast<double>(last.file_calls) / shape.entries();
    f.listings = last.folder_listings;

    EmptyFolder(out_dir);
    if (tracepoint) {
      f.syscalls = static_cast<double>(Extract(files, 1, 3, Measure::kSystemCalls).syscalls) /
                   shape.entries();
      f.syscalls_by = "tracepoint";
    } else {
      const std::string self = Quoted(fs::read_symlink("/proc/self/exe").string()) +
                               " --count-run " + Quoted(set_dir.string()) + " " +
                               Quoted(out_dir.string());
      const std::int64_t with = StraceCalls(self + " extract", work / "strace.txt");
      EmptyFolder(out_dir);
      const std::int64_t without = StraceCalls(self + " start", work / "strace.txt");
      if (with >= 0 && without >= 0) {
        f.syscalls = static_cast<double>(with - without) / shape.entries();
        f.syscalls_by = "strace -c";
      }
      EmptyFolder(tar_dir);
      const std::int64_t tar_calls =
          StraceCalls("tar -xf " + Quoted(tarball.string()) + " -C " + Quoted(tar_dir.string()),
                      work / "strace.txt");
      if (tar_calls >= 0) f.tar_syscalls = static_cast<double>(tar_calls) / shape.entries();
    }
    figures.push_back(f);
  }
  platform::SetFiles(nullptr);

  for (const ShapeFigures& f : figures) {
    std::printf("set: 3 x %lld MiB, %d entries, %.1f MB of data, %d rounds\n",
                static_cast<long long>(f.shape.mib_per_file), f.shape.entries(), f.data_mb, rounds);
    std::printf("  ratio extraction / bare loop of the required pattern: %.2f  (goal <= 1.15)\n",
                f.ours_to_bare);
    std::printf("  ratio wizard's install (step 9) / bare loop:         %.2f\n", f.wizard_to_bare);
    std::printf("  ExtractArchive 1-3: %8.3f s  %8.1f MB/s  (median)\n", f.ours_s,
                f.data_mb / f.ours_s);
    std::printf("  wizard, step 9   : %8.3f s  %8.1f MB/s  (median)\n", f.wizard_s,
                f.data_mb / f.wizard_s);
    std::printf("  tar -xf          : %8.3f s  %8.1f MB/s  (median)\n", f.tar_s,
                f.data_mb / f.tar_s);
    std::printf("  ratio extraction / tar: %.2f  (median of the rounds' ratios)\n", f.ratio);
    std::printf("  floor, bare loop of the required pattern / tar: %.2f  (%.1f calls per entry)\n",
                f.bare_ratio, f.bare_calls);
    std::printf("  floor with the host's file rules / tar:        %.2f  (%.1f calls per entry)\n",
                f.rules_ratio, f.rules_calls);
    std::printf("  ratio extraction / floor with the host's rules: %.2f\n", f.ours_to_rules);
    std::printf("  file-service calls per entry: %.1f, host folder listings: %llu\n", f.file_calls,
                static_cast<unsigned long long>(f.listings));
    if (f.syscalls >= 0) {
      std::printf("  system calls per entry: %.1f (%s; goal <= 36)", f.syscalls, f.syscalls_by);
      if (f.tar_syscalls >= 0) std::printf(", tar -xf: %.1f", f.tar_syscalls);
      std::printf("\n");
    } else {
      std::printf("  system calls per entry: not counted (no tracepoint access, no strace)\n");
    }
    std::printf("  peak memory after the set: %ld KiB\n", f.peak_kib);
  }
  std::printf("per entry, %5d into one folder: %8.1f us  (%.1f calls, %llu listings)\n", small,
              small_each * 1e6, static_cast<double>(small_run.file_calls) / small,
              static_cast<unsigned long long>(small_run.folder_listings));
  std::printf("per entry, %5d into one folder: %8.1f us  (%.1f calls, %llu listings)\n", large,
              large_each * 1e6, static_cast<double>(large_run.file_calls) / large,
              static_cast<unsigned long long>(large_run.folder_listings));
  std::printf("ratio per entry %d / %d: %.2f   (goal <= 1.2)\n", large, small,
              large_each / small_each);
  std::printf("peak memory: %ld KiB after %d entries, %ld KiB after %d\n", small_peak, small,
              large_peak, large);
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
