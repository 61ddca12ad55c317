/*
 * Turns the argument list into a CommandLine in one pass. Flags set booleans, and value options
 * are found through a table of member pointers into CommandLine. Any fault returns at once a fresh
 * line marked bad usage that holds only its error. Help and version are only remembered during the
 * pass and set the request after the whole line has parsed, so a later fault still wins over them.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace app {

namespace {

// Pairs an option's spelling with the CommandLine member its value goes to, so one loop handles
// every value option.
struct ValueOption {
  std::string_view name;
  std::optional<std::string> CommandLine::*slot;
};

constexpr ValueOption kValueOptions[] = {
    {"--source", &CommandLine::source},
    {"--floppy-images", &CommandLine::floppy_images},
    {"--log", &CommandLine::log},
};

// Starts from a default CommandLine, so any fields parsed before the fault are dropped.
CommandLine BadUsage(std::string error) {
  CommandLine line;
  line.request = Request::kBadUsage;
  line.error = std::move(error);
  return line;
}

}  // namespace

// Upper-cases a copy byte by byte, so "/help" and "/Help" both match; the cast to unsigned char
// keeps std::toupper defined for bytes above 127.
bool IsSlashHelp(const std::string& arg) {
  std::string upper = arg;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper == "/?" || upper == "/HELP";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, SlashHelp slash_help) {
  CommandLine line;
  bool help = false;
  bool version = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h" ||
        (slash_help == SlashHelp::kAccepted && IsSlashHelp(arg))) {
      help = true;
      continue;
    }
    if (arg == "--choose-source") {
      if (line.choose_source) return BadUsage("option --choose-source given twice");
      line.choose_source = true;
      continue;
    }
    if (arg == "--version") {
      version = true;
      continue;
    }
    const ValueOption* option = nullptr;
    std::optional<std::string> value;
    // A bare name takes the next argument whatever it looks like, so ["--source", "--help"] sets
    // source to "--help". The '=' test keeps "--sources" from matching "--source".
    for (const ValueOption& o : kValueOptions) {
      if (arg == o.name) {
        option = &o;
        // Advancing i keeps the outer loop from reading the value again; at the last argument the
        // value stays empty and the check below reports it.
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
    // "--source=" yields an empty value, which is rejected like a missing one.
    if (!value.has_value() || value->empty()) {
      const char* what = option->slot == &CommandLine::log ? " needs a file" : " needs a folder";
      return BadUsage("option " + std::string(option->name) + what);
    }
    if ((line.*(option->slot)).has_value()) {
      return BadUsage("option " + std::string(option->name) + " given twice");
    }
    line.*(option->slot) = std::move(value);
  }
  // Checked after the loop because the two options may come in either order.
  if (line.choose_source && line.source.has_value()) {
    return BadUsage("options --source and --choose-source exclude each other");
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
         " [--source DIR | --choose-source] [--floppy-images DIR] [--log FILE]\n"
         "       [--help] [--version]\n"
         "\n"
         "Starts the Tabrivant setup wizard on the disk set DISK1.EXE, DISK2.BIN, DISK3.BIN.\n"
         "\n"
         "  --source DIR          read the disk set from DIR (default: the program's own folder)\n"
         "  --choose-source       ask for the disk set's folder first, in a folder chooser\n"
         "  --floppy-images DIR   write the floppies as 1.44 MB images DIR/DISK1.IMG to\n"
         "                        DIR/DISK3.IMG instead of to drive A: (DIR is made when\n"
         "                        missing)\n"
         "  --log FILE            append a line with the time for each event of the run to\n"
         "                        FILE: start-up checks, screens, boxes and answers, files\n"
         "                        and folders written or removed, the launch, the end\n"
         "  --help                print this text and end\n"
         "  --version             print the version and end\n"
         "\n"
         "Exit status: 0 after a normal end (finished, installed and started), 1 after an\n"
         "error box that ended the program or when no window can be opened, 2 for a wrong\n"
         "command line, 5 when the user cancelled (Cancel, closing the window, the folder\n"
         "chooser cancelled).\n";
}

}  // namespace app
