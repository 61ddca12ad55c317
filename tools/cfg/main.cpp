// tabrivant-cfg [FOLDER]: loads CS.CFG from FOLDER (default: the current folder) the way the
// setup program does at start-up and prints what the scoring suite will use.
//
// Exit status: 0 when the record was loaded (also from defaults alone, when there is no file
// or it cannot be opened), 1 when the folder cannot be entered, reading the file failed, or the
// command line is wrong.

#include <cstdio>
#include <string>
#include <string_view>

#include "config/scoring_config.h"
#include "platform/files/file_system.h"
#include "platform/files/file_system_posix.h"
#include "tools/cfg/cfg_dump.h"

namespace {

constexpr char kUsage[] =
    "Usage: tabrivant-cfg [FOLDER]\n"
    "Loads CS.CFG from FOLDER (default: the current folder) as the setup program does and\n"
    "prints its folders, its defaulted settings and its 522 bytes in hex.\n"
    "Exit status: 0 when loaded (defaults alone when there is no CS.CFG), 1 on an error.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "tabrivant-cfg: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  if (argc == 2) {
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.starts_with('-')) {
      std::fputs(kUsage, stderr);
      return 1;
    }
    // The host folder is reached through the drive it lies on (or Z: for none).
    const std::string folder = platform::WindowsPathOf(std::string(arg));
    if (folder.empty() || !platform::Files().SetCurrentDir(folder)) {
      return Fail("cannot open the folder " + std::string(arg) + ".");
    }
  }

  const config::LoadResult result = config::LoadScoringConfig();
  if (!result.ok()) return Fail(config::LoadErrorText(result));
  std::fputs(tool::DumpScoringConfig(config::ScoringConfig).c_str(), stdout);
  return 0;
}
