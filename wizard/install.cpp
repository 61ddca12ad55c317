// Installing on this computer: unpacks the three disk-set files into the install folder,
// starts the DOS installer INSTALL.EXE there and ends the program.
#include <string>

#include "diskset/extract.h"
#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"
#include "platform/widgets/ui.h"
#include "wizard/copy_failure_report.h"
#include "wizard/dos_setup.h"

namespace wizard {

inline constexpr char kDefaultInstallDir[] = "C:\\TABRIVAN";
inline constexpr char kInstallerName[] = "INSTALL.EXE";
// What the failed-start box says after its first two lines when the installer is a DOS
// program and no DOS emulator could be started for it: the user cannot start it from the
// folder, but can in an emulator.
inline constexpr char kNeedsDosEmulator[] =
    "\rA DOS emulator such as DOSBox is needed to run the installer on this computer."
    "\rThe installer and its files are in ";

namespace {

const char* LaunchResultText(platform::LaunchResult result) {
  switch (result) {
    case platform::LaunchResult::kStarted:
      return "started";
    case platform::LaunchResult::kFailed:
      return "failed";
    case platform::LaunchResult::kNoDosEmulator:
      return "failed, no DOS emulator";
  }
  return "failed";
}

}  // namespace

void InstallOnThisComputer() {
  TInstForm& f = *InstForm;
  f.BackBut->Hide();
  f.NextBut->Hide();

  if (InstallDir.empty()) {
    InstallDir = kDefaultInstallDir;
    if (!platform::IsDirectory(InstallDir)) platform::Files().CreateDir(InstallDir);
    InstallDir = platform::AddBackslash(InstallDir);
  }

  for (int n = 1; n <= 3; ++n) diskset::ExtractArchive(n, InstallDir);

  // A failed copy or a failed start ends the program after its box, with the fault's exit
  // code; a copy the user cancelled ends it normally.
  bool fault = false;
  if (diskset::CancelRequested) {
    fault = ReportCopyFailure();
  } else {
    f.DoRun.DefaultDir = platform::JustPathname(InstallDir);
    f.DoRun.FileName = InstallDir + kInstallerName;
    f.DoRun.NotifyWhenDone = false;
    f.DoRun.RunParameters.clear();
    const platform::LaunchResult launched = f.DoRun.Execute();
    TellEvent("launch " + f.DoRun.FileName +
              (f.DoRun.RunParameters.empty() ? "" : " " + f.DoRun.RunParameters) + " in " +
              f.DoRun.DefaultDir + ": " + LaunchResultText(launched));
    if (launched != platform::LaunchResult::kStarted) {
      // Everything was copied. An installer that is there can be started by hand (and needs a
      // DOS emulator where this computer cannot run DOS programs); one that is missing cannot,
      // and the box must not send the user looking for it.
      if (platform::Files().FileExists(f.DoRun.FileName)) {
        std::string text = "Tabrivant was copied to " + f.DoRun.DefaultDir + ",\rbut " +
                           f.DoRun.FileName + " could not be started there.";
        if (launched == platform::LaunchResult::kNoDosEmulator) {
          text += kNeedsDosEmulator + f.DoRun.DefaultDir + ".";
        } else {
          text += "\rPlease start it from that folder.";
        }
        platform::ErrorBox(text);
      } else {
        platform::ErrorBox("Tabrivant was copied to " + f.DoRun.DefaultDir +
                           ",\rbut its installer " + kInstallerName +
                           " is missing from that folder.\rThe disk set is " +
                           "incomplete: please copy it again and run Setup once more.");
      }
      fault = true;
    }
  }
  if (fault) {
    platform::App().TerminateAfterFault();
  } else {
    platform::App().Terminate();
  }
}

}  // namespace wizard
