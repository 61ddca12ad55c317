#include "app/command_line.h"

#include <string_view>

namespace app {

namespace {

struct ValueOption {
  std::string_view name;
  std::optional<std::string> CommandLine::*slot;
};

constexpr ValueOption kValueOptions[] = {
    {"--source", &CommandLine::source},
    {"--floppy-images", &CommandLine::floppy_images},
};

CommandLine BadUsage(std::string error) {
  CommandLine line;
  line.request = Request::kBadUsage;
  line.error = std::move(error);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool help = false;
  bool version = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      continue;
    }
    if (arg == "--version") {
      version = true;
      continue;
    }
    const ValueOption* option = nullptr;
    std::optional<std::string> value;
    for (const ValueOption& o : kValueOptions) {
      if (arg == o.name) {
        option = &o;
        if (i + 1 < args.size()) value = args[++i];
      } else if (arg.size() > o.name.size() && arg.starts_with(o.name) &&
                 arg[o.name.size()] == '=') {
        option = &o;
        value = arg.substr(o.name.size() + 1);
      }
    }
    if (option == nullptr) {
      if (arg.starts_with('-')) return BadUsage("unknown option " + arg);
      return BadUsage("unexpected argument " + arg);
    }
    if (!value.has_value() || value->empty()) {
      return BadUsage("option " + std::string(option->name) + " needs a folder");
    }
    if ((line.*(option->slot)).has_value()) {
      return BadUsage("option " + std::string(option->name) + " given twice");
    }
    line.*(option->slot) = std::move(value);
  }
  if (help) {
    line.request = Request::kHelp;
  } else if (version) {
    line.request = Request::kVersion;
  }
  return line;
}

std::string UsageText(const std::string& program) {
  return "usage: " + program +
         " [--source DIR] [--floppy-images DIR] [--help] [--version]\n"
         "\n"
         "Starts the Tabrivant setup wizard on the disk set DISK1.EXE, DISK2.BIN, DISK3.BIN.\n"
         "\n"
         "  --source DIR          read the disk set from DIR (default: the program's own folder)\n"
         "  --floppy-images DIR   write the floppies as 1.44 MB images DIR/DISK1.IMG to\n"
         "                        DIR/DISK3.IMG instead of to drive A: (DIR is made when\n"
         "                        missing)\n"
         "  --help                print this text and end\n"
         "  --version             print the version and end\n"
         "\n"
         "Exit status: 0 after a normal end (finished, installed and started, cancelled),\n"
         "1 after an error box that ended the program, 2 for a wrong command line.\n";
}

}  // namespace app
