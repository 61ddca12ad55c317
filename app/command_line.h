// The setup program's command line, the same on every platform:
//
//   PROGRAM [--source DIR | --choose-source] [--floppy-images DIR] [--log FILE] [--help]
//           [--version]
//
// An option's value follows it as the next argument or after '=' ("--source=DIR"). Where the
// host's users type switches with a slash (Windows), "/?" and "/HELP" (any case) are --help.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// What the command line asks for.
enum class Request {
  kRun,       // start the wizard
  kHelp,      // print the usage
  kVersion,   // print the version
  kBadUsage,  // an unknown option, a missing value, an argument that is no option
};

struct CommandLine {
  Request request = Request::kRun;
  // --source DIR as given: the folder that holds the disk set.
  std::optional<std::string> source;
  // --choose-source: the disk set's folder is asked for with a folder chooser at start-up.
  bool choose_source = false;
  // --floppy-images DIR as given: the folder of the floppy images.
  std::optional<std::string> floppy_images;
  // --log FILE as given: the file the run's events are appended to.
  std::optional<std::string> log;
  // kBadUsage: what is wrong, for the first line of the message ("unknown option --x").
  std::string error;
};

// Whether "/?" and "/HELP" ask for the usage, as Windows programs take them.
enum class SlashHelp { kRefused, kAccepted };

// Parses the arguments after the program's name. --help wins over --version, and both over
// running; a fault anywhere makes the whole line bad usage (--source with --choose-source
// included).
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             SlashHelp slash_help = SlashHelp::kRefused);

// Whether `arg` is "/?" or "/HELP" in any case.
bool IsSlashHelp(const std::string& arg);

// The usage text for the program called `program`, ending in a line break.
std::string UsageText(const std::string& program);

}  // namespace app
