/*
 * Table-driven tests of ParseCommandLine and UsageText. Each case lists the arguments, the
 * expected request and error, and the values that should be parsed; those values are compared only
 * when the line is accepted, because a rejected line carries only its error. The second table
 * covers slash help under each host's setting, --choose-source and --log, and the last test checks
 * the usage text.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

TEST(CommandLine, ParsesEachFormAndRejectsEachFault) {
  // An empty {} for source or floppy_images expects nullopt, and error stays empty unless the
  // request is kBadUsage.
  struct Case {
    std::vector<std::string> args;
    Request request;
    std::optional<std::string> source;
    std::optional<std::string> floppy_images;
    std::string error;
  } cases[] = {
      {{}, Request::kRun, {}, {}, ""},
      {{"--source", "/media/stick"}, Request::kRun, "/media/stick", {}, ""},
      {{"--source=set 1"}, Request::kRun, "set 1", {}, ""},
      // A value may itself start with a dash or look like an option.
      {{"--source", "--help"}, Request::kRun, "--help", {}, ""},
      {{"--floppy-images", "img", "--source", "kit"}, Request::kRun, "kit", "img", ""},
      {{"--floppy-images=img"}, Request::kRun, {}, "img", ""},
      {{"--help"}, Request::kHelp, {}, {}, ""},
      {{"-h"}, Request::kHelp, {}, {}, ""},
      {{"--version"}, Request::kVersion, {}, {}, ""},
      {{"--version", "--help"}, Request::kHelp, {}, {}, ""},
      {{"--source", "kit", "--version"}, Request::kVersion, "kit", {}, ""},
      {{"--source"}, Request::kBadUsage, {}, {}, "option --source needs a folder"},
      {{"--source="}, Request::kBadUsage, {}, {}, "option --source needs a folder"},
      {{"--floppy-images"}, Request::kBadUsage, {}, {}, "option --floppy-images needs a folder"},
      {{"--source", "a", "--source", "b"},
       Request::kBadUsage,
       {},
       {},
       "option --source given twice"},
      {{"--sources", "a"}, Request::kBadUsage, {}, {}, "unknown option --sources"},
      {{"--help", "-x"}, Request::kBadUsage, {}, {}, "unknown option -x"},
      {{"/S"}, Request::kBadUsage, {}, {}, "unexpected argument /S"},
      {{"kit"}, Request::kBadUsage, {}, {}, "unexpected argument kit"},
  };
  for (const Case& c : cases) {
    std::string line;
    // Brackets each argument so that empty ones and ones with spaces stay visible in a failure
    // trace, e.g. " [--source=set 1]".
    for (const std::string& a : c.args) line += " [" + a + "]";
    SCOPED_TRACE("args:" + line);
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.request, c.request);
    EXPECT_EQ(parsed.error, c.error);
    // A rejected line is checked only for its request and error.
    if (c.request != Request::kBadUsage) {
      EXPECT_EQ(parsed.source, c.source);
      EXPECT_EQ(parsed.floppy_images, c.floppy_images);
      // No case in this table uses --choose-source or --log, so both must keep their defaults.
      EXPECT_FALSE(parsed.choose_source);
      EXPECT_EQ(parsed.log, std::nullopt);
    }
  }
}

// Windows' help switches where the host takes them, the folder chooser and the run log.
TEST(CommandLine, HelpSwitchesChooseSourceAndLog) {
  // Named after the host whose console backend picks each value.
  constexpr SlashHelp kWindows = SlashHelp::kAccepted;
  constexpr SlashHelp kPosix = SlashHelp::kRefused;
  struct Case {
    std::vector<std::string> args;
    SlashHelp slash_help;
    Request request;
    bool choose_source;
    std::optional<std::string> log;
    std::string error;
  } cases[] = {
      {{"/?"}, kWindows, Request::kHelp, false, {}, ""},
      {{"/HELP"}, kWindows, Request::kHelp, false, {}, ""},
      {{"--log", "x.log", "/help"}, kWindows, Request::kHelp, false, "x.log", ""},
      {{"/?"}, kPosix, Request::kBadUsage, false, {}, "unexpected argument /?"},
      {{"/HELP"}, kPosix, Request::kBadUsage, false, {}, "unexpected argument /HELP"},
      {{"/H"}, kWindows, Request::kBadUsage, false, {}, "unexpected argument /H"},
      {{"--choose-source"}, kPosix, Request::kRun, true, {}, ""},
      {{"--choose-source", "--log", "run.log"}, kPosix, Request::kRun, true, "run.log", ""},
      {{"--log=C:\\SETUP.LOG"}, kWindows, Request::kRun, false, "C:\\SETUP.LOG", ""},
      {{"--log"}, kPosix, Request::kBadUsage, false, {}, "option --log needs a file"},
      {{"--log", "a", "--log", "b"},
       kPosix,
       Request::kBadUsage,
       false,
       {},
       "option --log given twice"},
      {{"--choose-source", "--source", "kit"},
       kPosix,
       Request::kBadUsage,
       false,
       {},
       "options --source and --choose-source exclude each other"},
      {{"--choose-source", "--choose-source"},
       kPosix,
       Request::kBadUsage,
       false,
       {},
       "option --choose-source given twice"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " [" + a + "]";
    // Marks cases parsed with slash help accepted, so a failure shows which host's rules applied.
    SCOPED_TRACE("args:" + line + (c.slash_help == kWindows ? " (Windows)" : ""));
    const CommandLine parsed = ParseCommandLine(c.args, c.slash_help);
    EXPECT_EQ(parsed.request, c.request);
    EXPECT_EQ(parsed.error, c.error);
    // As above, the other fields matter only for an accepted line.
    if (c.request != Request::kBadUsage) {
      EXPECT_EQ(parsed.choose_source, c.choose_source);
      EXPECT_EQ(parsed.log, c.log);
    }
  }
}

// Checks that the first line names the program as passed, that the exit-status text mentions
// cancellation, and that the text ends in a line break as its declaration promises.
TEST(CommandLine, UsageNamesTheProgramAndEveryOption) {
  const std::string usage = UsageText("SETUP.EXE");
  EXPECT_TRUE(usage.starts_with(
      "usage: SETUP.EXE [--source DIR | --choose-source] [--floppy-images DIR] [--log FILE]\n"));
  // On failure the whole usage text is printed.
  EXPECT_NE(usage.find("5 when the user cancelled"), std::string::npos) << usage;
  EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace
}  // namespace app
