// Tabrivant Setup: the program's entry.
//
// The command line is read first (app/command_line.h); --help and --version answer without a
// window. Start-up order: the scoring configuration is loaded first, before the application
// object is initialised and before any window exists; then the application gets its title,
// the window InstForm is created and the message loop shows it. The window's first activation
// runs TInstForm::Initialize, which checks the disk set and shows the first screen.
//
// Exit status: 0 after a normal end, 1 after a box that ended the program (the application
// object's exit code), 2 for a wrong command line (a floppy image folder that cannot be made
// included).
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "config/scoring_config.h"
#include "platform/files/host_path.h"
#include "platform/widgets/ui.h"
#include "tabrivant_version.h"
#include "wizard/dos_setup.h"

namespace {

constexpr char kApplicationTitle[] = "Tabrivant Setup";
constexpr int kExitBadUsage = 2;

// Shows a start-up failure on standard error and in an error box.
void ReportStartupFailure(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", app::kProgramName, text.c_str());
  platform::ErrorBox(text);
}

int BadUsage(const std::string& why) {
  app::ShowUsageFault(std::string(app::kProgramName) + ": " + why + "\n\n" +
                      app::UsageText(app::kProgramName));
  return kExitBadUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const app::CommandLine options =
      app::ParseCommandLine(platform::CommandLineArguments(argc, argv));
  switch (options.request) {
    case app::Request::kHelp:
      app::ShowAnswer(app::UsageText(app::kProgramName));
      return platform::kExitNormal;
    case app::Request::kVersion:
      app::ShowAnswer(std::string(app::kProgramName) + " " + kTabrivantVersion + "\n");
      return platform::kExitNormal;
    case app::Request::kBadUsage:
      return BadUsage(options.error);
    case app::Request::kRun:
      break;
  }
  if (options.floppy_images.has_value()) {
    // Relative to the current folder, made when missing, as the images are written there.
    std::string why;
    const std::string folder =
        platform::CommandLineFolder(*options.floppy_images, platform::MissingFolder::kMake, why);
    if (folder.empty()) return BadUsage(why);
    wizard::SetFloppyImageFolder(folder);
  }
  if (options.source.has_value()) {
    wizard::SourceFolder = platform::CommandLinePath(*options.source);
    if (wizard::SourceFolder.empty()) return BadUsage("cannot name the folder " + *options.source);
  }

  const config::LoadResult loaded = config::LoadScoringConfig();
  if (!loaded.ok()) {
    platform::App().Initialize();
    ReportStartupFailure(config::LoadErrorText(loaded));
    return platform::kExitAfterFault;
  }

  platform::App().Initialize();
  platform::App().SetTitle(kApplicationTitle);
  std::string error;
  std::unique_ptr<wizard::TInstForm> form = wizard::CreateInstForm(error);
  if (form == nullptr) {
    ReportStartupFailure(error);
    return platform::kExitAfterFault;
  }
  platform::App().CreateForm(*form);
  platform::App().Run();
  return platform::App().exit_code();
}
