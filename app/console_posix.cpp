/*
 * POSIX console backend: answers go to standard output, flushed at once, and usage faults go to
 * standard error; slash help is refused.
 */
#include <cstdio>

#include "app/console.h"

namespace app {

const char kProgramName[] = "tabrivant-setup";
const SlashHelp kSlashHelp = SlashHelp::kRefused;

void ShowAnswer(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void ShowUsageFault(const std::string& text) { std::fputs(text.c_str(), stderr); }

}  // namespace app
