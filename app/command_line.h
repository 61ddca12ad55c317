// The setup program's command line, the same on every platform:
//
//   PROGRAM [--source DIR] [--floppy-images DIR] [--help] [--version]
//
// An option's value follows it as the next argument or after '=' ("--source=DIR").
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
  // --floppy-images DIR as given: the folder of the floppy images.
  std::optional<std::string> floppy_images;
  // kBadUsage: what is wrong, for the first line of the message ("unknown option --x").
  std::string error;
};

// Parses the arguments after the program's name. --help wins over --version, and both over
// running; a fault anywhere makes the whole line bad usage.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text for the program called `program`, ending in a line break.
std::string UsageText(const std::string& program);

}  // namespace app
