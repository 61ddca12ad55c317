// The step machine: the screen of every step, the Next, Back and Cancel handlers and the action
// list. Every screen is the one panel with a few controls shown or hidden and Label1's text.
#include "diskset/state.h"
#include "platform/files/paths.h"
#include "wizard/dos_setup.h"

namespace wizard {
namespace {

constexpr char kChooseJobText[] =
    "An older version of Tabrivant was not found on this computer.\r\r"
    "Choose an option from below and click Next to continue.";
constexpr char kUpdateChoice[] = "Create Tabrivant disks to update another computer";
constexpr char kFullChoice[] = "Install on this computer, or create full installation disks";
constexpr char kFullChoiceDetail[] =
    "(full installation disks install Tabrivant on any other computer)";
constexpr char kActionListText[] =
    "Check what you want to do below.\r\r"
    "If \"Create Tabrivant install diskettes\" is checked,\r"
    "3 empty 3-1/2\" floppy diskettes are required.";
constexpr char kFirstDiskText[] =
    "3 empty diskettes are required.\r\r"
    "Insert empty floppy disk 1 and click on Next to continue.";
constexpr char kDisksActionText[] = "Create Tabrivant install diskettes";
constexpr char kInstallActionText[] = "Install Tabrivant on this computer";

// SetVersion is read at each call, so the text shows the version of whatever disk set is loaded
// when the overview is drawn.
std::string FullOverviewText() {
  const std::string& v = diskset::SetVersion;
  return "This procedure will do any of the following:\r\r"
         "1.  Create diskettes to install Tabrivant " +
         v + "\r" + "    on any other computer.\r\r" + "2.  Begin the installation of Tabrivant " +
         v + "\r" + "    on this computer.\r\r" + "Click on Next to continue.";
}

std::string UpdateOverviewText() {
  return "This procedure will create diskettes to update\rTabrivant to version " +
         diskset::SetVersion + " on another computer.\r\r" + "Three diskettes are required.\r\r" +
         "Click on Next to continue.";
}

constexpr char kHowToInstall[] =
    "insert disk 1 and enter A:\\INSTALL at the DOS prompt,\r"
    "or if using Windows: Click on Start, then Run and\r"
    "enter A:\\INSTALL and click on OK.";

std::string FullDisksDoneText() {
  return "Full installation disks for Tabrivant " + diskset::SetVersion + "\r" +
         "have been created.  Take the 3 disks to any computer,\r" + kHowToInstall;
}

std::string UpdateDisksDoneText() {
  return "Update disks for Tabrivant " + diskset::SetVersion + " have been created.\r" +
         "Take the 3 disks to any computer that has Tabrivant,\r" + kHowToInstall;
}

// The mark starts from FullMode in FillActionList and can then be changed by the user on the
// action list step.
bool InstallActionChecked() { return InstForm->CheckListBox1->checked(kInstallAction); }

}  // namespace

// Draws the screen of CurrentStep and runs its entry action. With CancelRequested set it returns
// at once, so the window keeps its last text and no floppy is written or install started, while
// GoNext and GoBack still move CurrentStep.
void ShowStep() {
  if (diskset::CancelRequested) return;
  TInstForm& f = *InstForm;
  switch (CurrentStep) {
    case kStepChooseJob:
      f.Label1->SetCaption(kChooseJobText);
      f.RadioButton1->SetCaption(kUpdateChoice);
      f.RadioButton2->SetCaption(kFullChoice);
      f.Label2->SetCaption(kFullChoiceDetail);
      f.RadioButton1->Show();
      f.RadioButton2->Show();
      f.Label2->Show();
      f.BackBut->Hide();
      break;
    case kStepOverview:
      // Full mode hides Back here, so once it is set the job choice cannot be reached again;
      // update mode may go back and change its choice.
      if (FullMode) {
        f.BackBut->Hide();
        f.Label1->SetCaption(FullOverviewText());
      } else {
        f.BackBut->Show();
        f.Label1->SetCaption(UpdateOverviewText());
      }
      break;
    case kStepActionList:
      f.BackBut->Show();
      f.CheckListBox1->Show();
      f.Label1->SetCaption(kActionListText);
      // On entry the list's marks decide whether Next is enabled: with both marks cleared it stays
      // disabled.
      f.CheckClick();
      break;
    case kStepAskFirstDisk:
      f.BackBut->Show();
      f.NextBut->Show();
      f.NextBut->SetFocus();
      f.Label1->SetCaption(kFirstDiskText);
      // Runs on every entry to this step, before any floppy of the pass is written.
      PrepareDiskPass();
      break;
    // Writes the floppy DiskWrittenIn gives for this step, and only if WriteDisk returns true asks
    // for the one DiskAskedForIn names; on false the label is left unchanged.
    case StepWritingDisk(1):
    case StepWritingDisk(2):
      // WriteDisk may put the step back (a floppy written before): the text follows the step.
      if (WriteDisk(DiskWrittenIn(CurrentStep))) {
        f.Label1->SetCaption("Insert empty floppy disk " +
                             platform::DecimalText(DiskAskedForIn(CurrentStep)) +
                             " and click on Next to continue.");
      }
      break;
    case kStepWriteLastDisk:
      // On a failed write the done text is not shown and the buttons stay as they were.
      if (!WriteDisk(DiskWrittenIn(kStepWriteLastDisk))) break;
      f.Label1->SetCaption(FullMode ? FullDisksDoneText() : UpdateDisksDoneText());
      // Without the install action, Next ends the program after this step in GoNext, so the button
      // reads Finish and Cancel is hidden.
      if (!InstallActionChecked()) {
        f.NextBut->SetCaption("&Finish");
        f.CanBut->Hide();
      }
      break;
    case kStepConfirmInstall:
      f.Label1->SetCaption("Click on Next to install Tabrivant version " + diskset::SetVersion);
      break;
    case kStepInstalling:
      InstallOnThisComputer();
      break;
    default:
      // kStepNothingToDo and anything above: the window keeps what it shows.
      break;
  }
  // After Next on the last disk step with install unchecked, GoNext has already called Terminate,
  // so that step's screen sends no event.
  if (!platform::App().terminated()) {
    // The line is the step number and Label1's text, e.g. "screen 8: Click on Next to install…".
    TellEvent("screen " + platform::DecimalText(CurrentStep) + ": " + f.Label1->caption());
  }
}

// Runs before CurrentStep changes and hides what ShowStep showed for the step being left. Leaving
// the action list enables Next again, since CheckClick may have disabled it.
void HideStepControls() {
  TInstForm& f = *InstForm;
  switch (CurrentStep) {
    case kStepChooseJob:
      f.RadioButton1->Hide();
      f.RadioButton2->Hide();
      f.Label2->Hide();
      break;
    case kStepActionList:
      f.CheckListBox1->Hide();
      f.NextBut->SetEnabled(true);
      break;
    default:
      break;
  }
}

// Update mode checks only the disks action and full mode only the install action; the list stays
// hidden until the action list step shows it.
void FillActionList() {
  platform::CheckListBox& list = *InstForm->CheckListBox1;
  list.Clear();
  list.Add(kDisksActionText);
  list.Add(kInstallActionText);
  list.SetChecked(kDisksAction, !FullMode);
  list.SetChecked(kInstallAction, FullMode);
  list.Hide();
}

// From kStepInstalling onward, Next ends the program. Otherwise the default target is one step on,
// and the switch on the step left may replace it before ShowStep draws it.
void TInstForm::GoNext() {
  if (CurrentStep >= kStepInstalling) {
    platform::App().Terminate();
    return;
  }
  HideStepControls();
  const int left = CurrentStep;
  CurrentStep = left + 1;
  switch (left) {
    case kStepChooseJob:
      // Choosing anything but RadioButton1 sets full mode and refills the list so its marks follow
      // that mode; either way the overview comes next.
      if (!RadioButton1->checked()) {
        FullMode = true;
        FillActionList();
      }
      CurrentStep = kStepOverview;
      break;
    case kStepOverview:
      // Update mode has no action list and goes straight to asking for floppy 1.
      if (!FullMode) CurrentStep = kStepAskFirstDisk;
      break;
    case kStepActionList:
      // With disks unchecked the floppy steps are skipped: install alone goes to the confirm step,
      // and neither action goes to kStepNothingToDo.
      if (!CheckListBox1->checked(kDisksAction)) {
        CurrentStep =
            CheckListBox1->checked(kInstallAction) ? kStepConfirmInstall : kStepNothingToDo;
      }
      break;
    case kStepWriteLastDisk:
      // For disks only, the program ends here; ShowStep still draws the next step but sends no
      // event.
      if (!CheckListBox1->checked(kInstallAction)) platform::App().Terminate();
      break;
    default:
      break;
  }
  ShowStep();
}

// Back does nothing on the first step. Otherwise each step returns to where the job or the actions
// were chosen, not simply to the step before.
void TInstForm::GoBack() {
  if (CurrentStep <= kStepChooseJob) return;
  HideStepControls();
  const int left = CurrentStep;
  switch (left) {
    case kStepOverview:
      CurrentStep = kStepChooseJob;
      break;
    case kStepActionList:
    case kStepConfirmInstall:
    case kStepNothingToDo:
      CurrentStep = kStepOverview;
      break;
    case kStepAskFirstDisk:
    case StepWritingDisk(1):
    case StepWritingDisk(2):
    case StepWritingDisk(3):
      // Back from any floppy step drops the whole pass, so the next Next starts again with floppy
      // 1.
      CurrentStep = FullMode ? kStepActionList : kStepOverview;
      break;
    case kStepInstalling:
      CurrentStep = kStepConfirmInstall;
      break;
    default:
      CurrentStep = left - 1;
      break;
  }
  ShowStep();
}

// Sets the flag before ending, so any ShowStep that still runs returns at once.
void TInstForm::DoCancel() {
  diskset::CancelRequested = true;
  platform::App().TerminateCancelled();
}

// ShowStep calls this on entering the action list; Next is enabled while at least one action is
// checked.
void TInstForm::CheckClick() {
  NextBut->SetEnabled(CheckListBox1->checked(kDisksAction) ||
                      CheckListBox1->checked(kInstallAction));
}

}  // namespace wizard
