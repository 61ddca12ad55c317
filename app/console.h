// Where the setup program's command-line answers go: one backend per host, chosen by CMake
// (console_posix.cpp, console_win32.cpp).
#pragma once

#include <string>

#include "app/command_line.h"

namespace app {

// The program's name as its users type it: "tabrivant-setup" or "SETUP.EXE".
extern const char kProgramName[];

// Whether the host's users ask for help with "/?" and "/HELP" (Windows).
extern const SlashHelp kSlashHelp;

// Text the user asked for (--help, --version): standard output, or an information box when
// the program has none (a windowed program started from the desktop).
void ShowAnswer(const std::string& text);

// A wrong command line: standard error, or an error box when the program has none.
void ShowUsageFault(const std::string& text);

}  // namespace app
