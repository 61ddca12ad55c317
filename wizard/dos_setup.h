// The setup wizard: its window TInstForm, the wizard's state, the step machine, the floppy
// writer and the installation on this computer.
//
// The wizard's state is module-level, as the rest of the program expects: plain procedures act
// on it. The disk set's shared state (SourceDir, SetVersion, CancelRequested, the reading
// state) lives in diskset/state.h, one layer below.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/launch/spawn_application.h"
#include "platform/widgets/ui.h"

namespace wizard {

// ---- Wizard state ------------------------------------------------------------------------

inline constexpr int kFirstStepWithInstallation = 2;
inline constexpr int kFirstStepWithoutInstallation = 0;

// The step on screen: 0 and 2 to 10 are in use.
inline int CurrentStep = 2;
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
void ResetWizardState();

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

// Step 9: unpacks the three disk-set files into the install folder, starts its INSTALL.EXE and
// ends the program.
void InstallOnThisComputer();

}  // namespace wizard
