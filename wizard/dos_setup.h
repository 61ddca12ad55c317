// The setup wizard: its window TInstForm, the wizard's state, the step machine, the floppy
// writer and the installation on this computer.
//
// The wizard's state is module-level, as the rest of the program expects: plain procedures act
// on it. The disk set's shared state (SourceDir, SetVersion, CancelRequested, the reading
// state) lives in diskset/state.h, one layer below.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/launch/spawn_application.h"
#include "platform/widgets/ui.h"

namespace wizard {

// ---- Wizard state ------------------------------------------------------------------------

// The steps, by number. Step 1 is not in use. Steps 5 to 7 write floppies 1 to 3; the screen
// each leaves behind asks for the next floppy (step 7's: the floppies are done).
inline constexpr int kStepChooseJob = 0;     // update floppies, or full mode
inline constexpr int kStepOverview = 2;      // what this pass will do
inline constexpr int kStepActionList = 3;    // full mode: floppies, installation or both
inline constexpr int kStepAskFirstDisk = 4;  // insert floppy 1
inline constexpr int kStepWriteFirstDisk = 5;
inline constexpr int kStepWriteLastDisk = 7;
inline constexpr int kStepConfirmInstall = 8;
inline constexpr int kStepInstalling = 9;    // Next from here on ends the program
inline constexpr int kStepNothingToDo = 10;  // full mode with nothing checked

// The step that writes floppy n (1 to 3).
constexpr int StepWritingDisk(int n) { return kStepWriteFirstDisk + n - 1; }
// The floppy that step `step` writes (steps kStepWriteFirstDisk to kStepWriteLastDisk).
constexpr int DiskWrittenIn(int step) { return step - kStepWriteFirstDisk + 1; }
// The step whose screen asks for floppy n: the one before the step that writes it.
constexpr int StepAskingForDisk(int n) { return StepWritingDisk(n) - 1; }
// The floppy the screen of step `step` asks for (steps kStepAskFirstDisk to 6).
constexpr int DiskAskedForIn(int step) { return step - StepAskingForDisk(1) + 1; }

inline constexpr int kFirstStepWithInstallation = kStepOverview;
inline constexpr int kFirstStepWithoutInstallation = kStepChooseJob;

// The step on screen, one of the kStep numbers above.
inline int CurrentStep = kStepOverview;
// Full mode: installing here or writing full installation floppies (as opposed to updates).
inline bool FullMode = false;
// The install folder: empty, or a folder ending in a backslash ("C:\TABRIVAN\").
inline std::string InstallDir;
// Floppies 1 to 3 written in this pass; index 0 is unused.
inline std::array<bool, 4> DiskDone{};
// The folder the disk set is read from when the program is told one (a Windows path, as
// Z:\media\stick or E:\KIT\); empty: the folder the program itself lies in.
inline std::string SourceFolder;

// The action list's items, by index.
inline constexpr int kDisksAction = 0;
inline constexpr int kInstallAction = 1;

// Back to the state of a freshly started program (tests); also resets the disk-set state.
// The event hook stays.
void ResetWizardState();

// ---- Events --------------------------------------------------------------------------------

// Told of the wizard's events, one line of text each (the run log, app/run_log.h): each start-up
// check with its outcome ("check disk set D:\KIT\: found"), each screen shown once its step
// has run ("screen 3: " and Label1's text), the launch with its command line and result. Line
// breaks inside a text come as '\r'. Unset: nothing is told, and nothing else changes.
inline std::function<void(const std::string&)> EventHook;
// Tells EventHook of `line`, when it is set.
void TellEvent(const std::string& line);

// ---- The window --------------------------------------------------------------------------

class TInstForm : public platform::Form {
 public:
  TInstForm();
  ~TInstForm() override;

  // Controls, created from the form description and bound to these fields by name.
  platform::Panel* Panel1 = nullptr;
  platform::Button* CanBut = nullptr;
  platform::Button* NextBut = nullptr;
  platform::Button* BackBut = nullptr;
  platform::Label* Label1 = nullptr;
  platform::CheckListBox* CheckListBox1 = nullptr;
  platform::SpawnApplication DoRun;
  platform::RadioButton* RadioButton1 = nullptr;
  platform::RadioButton* RadioButton2 = nullptr;
  platform::Label* Label2 = nullptr;

  // Published event handlers, bound to the controls' events by name.
  void GoBack();
  void GoNext();
  void DoCancel();
  void Initialize();
  void CheckClick();

  // Takes ownership of a control the form description created.
  void Adopt(std::unique_ptr<platform::Control> control);

 private:
  std::vector<std::unique_ptr<platform::Control>> owned_;
};

// The one window, while it exists.
inline TInstForm* InstForm = nullptr;

// Creates InstForm from its form description. On failure (a control or handler name that
// binds to nothing) returns nullptr and puts the reason in `error`.
std::unique_ptr<TInstForm> CreateInstForm(std::string& error);

// ---- Start-up (inst_form.cpp) --------------------------------------------------------------

// Looks for an older installation on C: and then D:; sets InstallDir, FullMode, CurrentStep.
bool DetectInstallation();
// Whether drive `letter` holds an older installation; leaves InstallDir at "<letter>:\TABRIVAN\".
bool ProbeDrive(char letter);

// ---- The step machine (steps.cpp) ----------------------------------------------------------

void ShowStep();
void FillActionList();
void HideStepControls();

// ---- The floppy writer (floppy_writer.cpp) -------------------------------------------------

// A host folder of floppy images, or "" for the drive A: of the platform. See
// SetFloppyImageFolder.
inline std::string FloppyImageFolder;
// Makes drive A: an image drive: from then on WriteDisk(n) puts the host file
// `host_dir`/DISKn.IMG in drive A: before it looks at the drive, a blank 1.44 MB image made
// first when the file is missing, an existing one as it is (a used one is cleared after the
// question, as a used diskette). "" gives drive A: back to the platform.
void SetFloppyImageFolder(const std::string& host_dir);
// Prepares a new pass over the three floppies: the local marker file (full mode), DiskDone.
void PrepareDiskPass();
// Writes floppy n (1 to 3) in drive A:. True when it is done; see floppy_writer.cpp.
bool WriteDisk(int n);
void RestoreNavButtons(int n);

// ---- Installing on this computer (install.cpp) ---------------------------------------------

// kStepInstalling: unpacks the three disk-set files into the install folder, starts its INSTALL.EXE
// and ends the program.
void InstallOnThisComputer();

}  // namespace wizard
