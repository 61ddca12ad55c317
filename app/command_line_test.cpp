#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

TEST(CommandLine, ParsesEachFormAndRejectsEachFault) {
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
    for (const std::string& a : c.args) line += " [" + a + "]";
    SCOPED_TRACE("args:" + line);
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.request, c.request);
    EXPECT_EQ(parsed.error, c.error);
    if (c.request != Request::kBadUsage) {
      EXPECT_EQ(parsed.source, c.source);
      EXPECT_EQ(parsed.floppy_images, c.floppy_images);
    }
  }
}

TEST(CommandLine, UsageNamesTheProgramAndEveryOption) {
  const std::string usage = UsageText("SETUP.EXE");
  EXPECT_TRUE(usage.starts_with(
      "usage: SETUP.EXE [--source DIR] [--floppy-images DIR] [--help] [--version]\n"));
  EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace
}  // namespace app
