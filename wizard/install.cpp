// Installing on this computer: unpacks the three disk-set files into the install folder,
// starts the DOS installer INSTALL.EXE there and ends the program.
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
    if (!f.DoRun.Execute()) {
      // Everything was copied; say where the installer is, so it can be started by hand.
      platform::ErrorBox("Tabrivant was copied to " + f.DoRun.DefaultDir + ",\rbut " +
                         f.DoRun.FileName +
                         " could not be started there.\rPlease start it from that folder.");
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
