// Start-up benchmark: from process start to the first screen painted, the setup program
// against a bare Qt window of the same size, and the peak memory (VmHWM) of each at that
// moment. Prints figures; asserts nothing.
//
//   tabrivant-bench-startup [--runs N]
//
// The setup program is the real tabrivant-setup, copied beside a small disk set that
// tabrivant-diskset packs into a temporary folder, with a temporary dosdevices folder (C: only,
// no older installation: the first screen is step 0). All programs run with the probe
// library (startup_bench_probe.cpp) loaded through LD_PRELOAD; it reports the first screen
// painted and ends the process there. The clock runs from just before the fork to the probe's
// report. The Qt platform is QT_QPA_PLATFORM as set (offscreen when unset); under xvfb-run
// with QT_QPA_PLATFORM=xcb the windows are real X windows.
//
// A second reference is the same window with one line of text: the least a window that shows
// text pays for (finding and loading fonts), which the bare window never does. The third, the
// fair one, is the setup's first screen built straight from Qt widgets (panel, two labels, two
// radio buttons, three buttons, the hidden check list): what the setup's own widget layer and
// start-up add shows as its ratio to that one. The runs rotate over the four programs after
// one warm-up run of each, so that all see the same state of the caches.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#if !defined(TABRIVANT_SETUP_PROGRAM) || !defined(TABRIVANT_DISKSET_PROGRAM) || \
    !defined(TABRIVANT_BARE_WINDOW_PROGRAM) || !defined(TABRIVANT_STARTUP_PROBE)
#error "the build names the programs and the probe library (bench/CMakeLists.txt)"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kRunLimit = std::chrono::seconds(30);
constexpr int kWarmUpRuns = 1;

struct Sample {
  double ms = 0;      // wall clock, process start to the report
  double cpu_ms = 0;  // user and system time of the process, which ends at the report
  long peak_kb = 0;
};

struct Program {
  const char* name;
  std::vector<std::string> command;
  std::vector<Sample> samples;
};

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The kit: tabrivant-setup beside a disk set of a few sample files, and the drives. Returns
// the folder to start the programs in (drive C:), or nullopt after a message.
std::optional<fs::path> MakeKit(const fs::path& root, std::string& setup) {
  const fs::path files = root / "files";
  const fs::path kit = root / "kit";
  const fs::path drive_c = root / "drive_c";
  const fs::path dosdevices = root / "dosdevices";
  for (const fs::path& p : {files, kit, drive_c, dosdevices}) fs::create_directories(p);
  fs::create_directory_symlink(drive_c, dosdevices / "c:");
  std::string names;
  bool ok = WriteFile(files / "INSTALL.EXE", "MZ" + std::string(20000, '\x90'));
  for (const char* name : {"SCORE.OVR", "QORM3.EXE", "PLAYERS.DAT", "TOURN.DAT", "README.TXT"}) {
    ok = ok && WriteFile(files / name, std::string(50000, name[0]));
    names += " '" + (files / name).string() + "'";
  }
  if (!ok) {
    std::fprintf(stderr, "cannot write the sample files in %s\n", files.c_str());
    return std::nullopt;
  }
  const std::string pack = std::string("'") + TABRIVANT_DISKSET_PROGRAM +
                           "' pack --version 5.0 --stub '" + (files / "INSTALL.EXE").string() +
                           "' --out '" + kit.string() + "'" + names + " > /dev/null 2>&1";
  if (std::system(pack.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", pack.c_str());
    return std::nullopt;
  }
  setup = (kit / "tabrivant-setup").string();
  fs::copy_file(TABRIVANT_SETUP_PROGRAM, setup);
  ::setenv("TABRIVANT_DOSDEVICES", dosdevices.c_str(), 1);
  return drive_c;
}

// Starts `command` in `cwd` with the probe and waits for its report. nullopt on failure.
std::optional<Sample> Measure(const std::vector<std::string>& command, const fs::path& cwd) {
  int report[2];
  if (::pipe(report) != 0) return std::nullopt;
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("LD_PRELOAD=") && !entry.starts_with("TABRIVANT_PROBE_FD=")) {
      env_text.push_back(entry);
    }
  }
  env_text.push_back(std::string("LD_PRELOAD=") + TABRIVANT_STARTUP_PROBE);
  env_text.push_back("TABRIVANT_PROBE_FD=" + std::to_string(report[1]));
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) env_text.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_text = command;
  std::vector<char*> argv;
  for (std::string& arg : arg_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    if (::chdir(cwd.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(report[1]);
  ::close(null_fd);
  if (pid < 0) {
    ::close(report[0]);
    return std::nullopt;
  }
  std::string line;
  bool done = false;
  while (!done) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(start + kRunLimit - Clock::now());
    pollfd p{report[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) < 0) break;
    char c;
    const ssize_t n = ::read(report[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') done = true;
    if (!done) line += c;
  }
  const Clock::time_point end = Clock::now();
  ::close(report[0]);
  if (!done) ::kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (!done || !line.starts_with("painted ")) {
    std::fprintf(stderr, "%s: no first screen (status %d)\n", command[0].c_str(), status);
    return std::nullopt;
  }
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return Sample{std::chrono::duration<double, std::milli>(end - start).count(),
                ms(usage.ru_utime) + ms(usage.ru_stime),
                std::strtol(line.c_str() + 8, nullptr, 10)};
}

template <typename T, typename F>
double Median(const std::vector<T>& items, F value) {
  std::vector<double> v;
  for (const T& item : items) v.push_back(static_cast<double>(value(item)));
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
      return 2;
    }
  }

  std::string root_text = (fs::temp_directory_path() / "tabrivant-bench-startup-XXXXXX").string();
  if (::mkdtemp(root_text.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = root_text;
  std::string setup;
  const std::optional<fs::path> cwd = MakeKit(root, setup);
  Program programs[] = {
      {"bare Qt window", {TABRIVANT_BARE_WINDOW_PROGRAM}, {}},
      {"window with text", {TABRIVANT_BARE_WINDOW_PROGRAM, "--text"}, {}},
      {"same Qt widgets", {TABRIVANT_BARE_WINDOW_PROGRAM, "--widgets"}, {}},
      {"tabrivant-setup", {setup}, {}},
  };
  constexpr int kPrograms = 4;
  constexpr int kSetup = kPrograms - 1;
  bool failed = !cwd.has_value();
  for (int run = 0; !failed && run < kWarmUpRuns + runs; ++run) {
    for (int k = 0; k < kPrograms && !failed; ++k) {
      Program& p = programs[(run + k) % kPrograms];  // rotate which program goes first
      const std::optional<Sample> s = Measure(p.command, *cwd);
      failed = !s.has_value();
      if (s && run >= kWarmUpRuns) p.samples.push_back(*s);
    }
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  if (failed) return 1;

  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::printf("Process start to the first screen painted, QT_QPA_PLATFORM=%s, %d runs each:\n\n",
              platform != nullptr ? platform : "offscreen", runs);
  std::printf("%-18s %10s %10s %10s %10s %14s\n", "", "median", "min", "max", "CPU", "peak memory");
  struct Figures {
    double ms, min_ms, cpu_ms, peak_kb;
  } f[kPrograms];
  for (int i = 0; i < kPrograms; ++i) {
    const Program& p = programs[i];
    const auto [lo, hi] =
        std::minmax_element(p.samples.begin(), p.samples.end(),
                            [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
    f[i] = {Median(p.samples, [](const Sample& s) { return s.ms; }), lo->ms,
            Median(p.samples, [](const Sample& s) { return s.cpu_ms; }),
            Median(p.samples, [](const Sample& s) { return s.peak_kb; })};
    std::printf("%-18s %7.1f ms %7.1f ms %7.1f ms %7.1f ms %11.0f kB\n", p.name, f[i].ms,
                f[i].min_ms, hi->ms, f[i].cpu_ms, f[i].peak_kb);
  }
  std::printf("(median, min and max of the wall clock; CPU and peak memory: medians)\n\n");
  std::printf("%-26s %8s %8s %8s %12s\n", "setup's ratio", "median", "min", "CPU", "peak memory");
  constexpr const char* kRatioNames[kSetup] = {"to the bare window", "to the window with text",
                                               "to the same Qt widgets"};
  for (int ref = 0; ref < kSetup; ++ref) {
    std::printf("%-26s %7.2fx %7.2fx %7.2fx %11.2fx%s\n", kRatioNames[ref],
                f[kSetup].ms / f[ref].ms, f[kSetup].min_ms / f[ref].min_ms,
                f[kSetup].cpu_ms / f[ref].cpu_ms, f[kSetup].peak_kb / f[ref].peak_kb,
                ref == 0 ? "   (goal: time <= 1.2x)" : "");
  }
  return 0;
}
