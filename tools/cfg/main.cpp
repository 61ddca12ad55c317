// tabrivant-cfg [FOLDER]: loads CS.CFG from FOLDER (default: the current folder) the way the
// setup program does at start-up and prints what the scoring suite will use.
//
// Exit status: 0 when the record was loaded (also from defaults alone, when there is no file
// or it cannot be opened), 1 when the folder cannot be entered or reading the file failed, 2
// when the command line is wrong.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "config/scoring_config.h"
#include "platform/files/file_system.h"
#include "platform/files/host_path.h"
#include "tabrivant_version.h"
#include "tools/cfg/cfg_dump.h"

namespace {

// Whether "/?" and "/HELP" ask for the usage: on Windows (CMake sets it).
constexpr bool kSlashHelp = TABRIVANT_SLASH_HELP;

constexpr char kUsage[] =
    "Usage: tabrivant-cfg [FOLDER]\n"
    "       tabrivant-cfg --help | --version\n"
    "Loads CS.CFG from FOLDER (default: the current folder) as the setup program does and\n"
    "prints its folders, its defaulted settings and its 522 bytes in hex.\n"
    "Exit status: 0 when loaded (defaults alone when there is no CS.CFG), 1 on an error,\n"
    "2 for a wrong command line.\n";

constexpr int kBadUsage = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "tabrivant-cfg: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
  if (args.size() > 1) {
    std::fputs(kUsage, stderr);
    return kBadUsage;
  }
  if (args.size() == 1) {
    const std::string& arg = args[0];
    if (arg == "--help" || arg == "-h" || (kSlashHelp && app::IsSlashHelp(arg))) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("tabrivant-cfg %s\n", kTabrivantVersion);
      return 0;
    }
    if (arg.starts_with('-')) {
      std::fprintf(stderr, "tabrivant-cfg: unknown option %s\n\n%s", arg.c_str(), kUsage);
      return kBadUsage;
    }
    // The host folder as a Windows path (on POSIX through the drive it lies on, or Z:).
    const std::string folder = platform::CommandLinePath(arg);
    if (folder.empty() || !platform::Files().SetCurrentDir(folder)) {
      return Fail("cannot open the folder " + arg + ".");
    }
  }

  const config::LoadResult result = config::LoadScoringConfig();
  if (!result.ok()) return Fail(config::LoadErrorText(result));
  std::fputs(tool::DumpScoringConfig(config::ScoringConfig).c_str(), stdout);
  return 0;
}
