// Tabrivant Setup: the program's entry.
//
// The command line is read first (app/command_line.h); --help and --version answer without a
// window. Then the run log opens (--log), and the program makes sure a window can be opened at
// all before anything of the toolkit starts. Start-up order: the scoring configuration is
// loaded first, before the application object is initialised and before any window exists;
// then the application gets its title and icon, the disk set's folder is asked for
// (--choose-source), the window InstForm is created and the message loop shows it. The window's
// first activation runs TInstForm::Initialize, which checks the disk set and shows the first
// screen.
//
// Exit status: 0 after a normal end, 1 after a box that ended the program (the application
// object's exit code) or when no window can be opened, 2 for a wrong command line (a floppy
// image folder that cannot be made included), 5 (platform::kExitCancelled) when the user
// cancelled, the folder chooser included.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "app/desktop.h"
#include "app/run_log.h"
#include "config/scoring_config.h"
#include "platform/files/file_system.h"
#include "platform/files/host_path.h"
#include "platform/files/paths.h"
#include "platform/widgets/ui.h"
#include "tabrivant_version.h"
#include "wizard/dos_setup.h"

namespace {

constexpr char kApplicationTitle[] = "Tabrivant Setup";
constexpr char kChooserTitle[] = "Tabrivant Setup: the folder of DISK1.EXE, DISK2.BIN, DISK3.BIN";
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

const char* AnswerText(platform::MessageAnswer answer) {
  switch (answer) {
    case platform::MessageAnswer::kOk:
      return "OK";
    case platform::MessageAnswer::kYes:
      return "Yes";
    case platform::MessageAnswer::kNo:
      return "No";
  }
  return "?";
}

// The program's arguments as one line, each with spaces or quotes in it quoted.
std::string CommandLineText(const std::vector<std::string>& args) {
  std::string text = app::kProgramName;
  for (const std::string& arg : args) {
    text += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      text += arg;
      continue;
    }
    text += '"';
    for (char c : arg) {
      if (c == '"') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}

// The run after the command line: its exit status. Every event goes to `log` (closed: none).
int Run(const app::CommandLine& options, app::RunLog& log) {
  std::string why;
  if (!app::CanOpenWindow(why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    log.Write("check window: " + why);
    return platform::kExitAfterFault;
  }
  if (options.floppy_images.has_value()) {
    // Relative to the current folder, made when missing, as the images are written there.
    const std::string folder =
        platform::CommandLineFolder(*options.floppy_images, platform::MissingFolder::kMake, why);
    if (folder.empty()) return BadUsage(why);
    wizard::SetFloppyImageFolder(folder);
    log.Write("floppy images in " + folder);
  }
  if (options.source.has_value()) {
    wizard::SourceFolder = platform::CommandLinePath(*options.source);
    if (wizard::SourceFolder.empty()) return BadUsage("cannot name the folder " + *options.source);
    log.Write("source folder " + wizard::SourceFolder);
  } else if (!options.choose_source && log.is_open()) {
    log.Write("source folder " + platform::JustPathname(platform::Files().ProgramPath()) +
              " (the program's own)");
  }

  // From here on every file written or removed is logged.
  std::unique_ptr<app::LoggedFiles> logged_files;
  if (log.is_open()) {
    logged_files = std::make_unique<app::LoggedFiles>(log);
    wizard::EventHook = [&log](const std::string& line) { log.Write(line); };
    platform::SetErrorBoxObserver([&log](const std::string& text, platform::MessageAnswer a) {
      log.Write("box \"" + text + "\", answered " + AnswerText(a));
    });
  }

  const config::LoadResult loaded = config::LoadScoringConfig();
  log.Write("check CS.CFG: " +
            (loaded.ok() ? std::string("loaded") : config::LoadErrorText(loaded)));
  if (!loaded.ok()) {
    platform::App().Initialize();
    ReportStartupFailure(config::LoadErrorText(loaded));
    return platform::kExitAfterFault;
  }

  platform::App().Initialize();
  platform::App().SetTitle(kApplicationTitle);
  app::SetProgramIcon();
  if (options.choose_source) {
    const std::optional<std::string> chosen = app::ChooseFolder(kChooserTitle);
    if (!chosen.has_value()) {
      log.Write("folder chooser cancelled");
      return platform::kExitCancelled;
    }
    wizard::SourceFolder = platform::ChosenPath(*chosen);
    if (wizard::SourceFolder.empty()) {
      ReportStartupFailure("cannot name the folder " + *chosen);
      return platform::kExitAfterFault;
    }
    log.Write("source folder " + wizard::SourceFolder + " (chosen)");
  }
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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
  const app::CommandLine options = app::ParseCommandLine(args, app::kSlashHelp);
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
  app::RunLog log;
  if (options.log.has_value() && log.Open(*options.log)) {
    log.Write(std::string("start ") + app::kProgramName + " " + kTabrivantVersion +
              ", command line: " + CommandLineText(args) +
              ", current folder: " + platform::Files().GetCurrentDir());
  }
  const int status = Run(options, log);
  wizard::EventHook = nullptr;
  platform::SetErrorBoxObserver(nullptr);
  log.Write("end, exit status " + platform::DecimalText(status));
  return status;
}
