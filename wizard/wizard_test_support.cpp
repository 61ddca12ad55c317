/*
 * Builds and tears down a wizard test world on the headless backend: temporary drives, a
 * fault-injecting file service with the program path set, a freshly reset wizard state, and a disk
 * set in the source folder. Start creates InstForm, lets the test adjust it, and runs the loop;
 * Play then drives the window from a string of one-letter moves. The destructor undoes the setup
 * in reverse, ending with the file service.
 */
#include "wizard/wizard_test_support.h"

#include <stdexcept>

#include "diskset/extract.h"
#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/widgets/ui_headless.h"

namespace wizard::testing {

WizardHarness::WizardHarness() : drives_("cdae") {
  // The file service is created and given the program path before the disk set is written through
  // it.
  faults_ = std::make_unique<platform::testing::FaultFileSystem>();
  faults_->SetProgramPath(kProgramPath);
  ResetWizardState();
  platform::headless::Reset();
  WriteDiskSet(sample_);
}

// The status line hook is cleared and the form destroyed before the backend and the wizard state
// are reset; the file service goes last.
WizardHarness::~WizardHarness() {
  diskset::SetStatusLineHook(nullptr);
  form_.reset();
  platform::headless::Reset();
  ResetWizardState();
  faults_.reset();
}

void WizardHarness::WriteDiskSet(const SampleDiskSet& set) {
  // Keeps the set so disk_set() describes what is now on disk.
  sample_ = set;
  WriteDiskSet(set.Image(1), set.Image(2), set.Image(3));
}

void WizardHarness::WriteDiskSet(const std::optional<diskset::StreamImage>& disk1,
                                 const std::optional<diskset::StreamImage>& disk2,
                                 const std::optional<diskset::StreamImage>& disk3) {
  drives_.MakeDir(kSourceDir);
  // Deletes all three files first, so no file of an earlier set stays beside the new one.
  for (int n = 1; n <= 3; ++n) {
    platform::Files().DeleteFile(kSourceDir + diskset::DiskSetFileName(n));
  }
  if (!diskset::WriteDiskSet(kSourceDir, disk1, disk2, disk3)) {
    // Throws because a constructor can report failure only this way.
    throw std::runtime_error("cannot write the test disk set");
  }
}

void WizardHarness::MakeInstallation(const std::string& folder) {
  drives_.WriteFile(folder + "\\SCORE.OVR", "old overlay");
  drives_.WriteFile(folder + "\\QORM3.EXE", "old program");
}

void WizardHarness::Start(const std::function<void(TInstForm&)>& before_run) {
  std::string error;
  form_ = CreateInstForm(error);
  // Throws with CreateInstForm's own message; no loop runs without a form.
  if (form_ == nullptr) throw std::runtime_error(error);
  if (before_run) before_run(*form_);
  platform::App().SetTitle("Tabrivant Setup");
  platform::App().CreateForm(*form_);
  platform::App().Run();
}

std::vector<std::string> WizardHarness::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : platform::headless::Boxes()) texts.push_back(box.text);
  return texts;
}

::testing::AssertionResult Play(WizardHarness& w, std::string_view moves) {
  using platform::headless::Via;
  TInstForm& f = w.form();
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const char move = moves[i];
    bool answered = false;
    switch (move) {
      case 'N':
        // Only a Next that leaves step 4, 5 or 6 writes a floppy, so only then does A: get a fresh
        // drive.
        if (CurrentStep >= 4 && CurrentStep <= 6) w.drives().AddDrive('a');
        answered = w.Next();
        break;
      case 'B':
        answered = w.Back();
        break;
      case 'R':
        answered = platform::headless::Click(*f.RadioButton2);
        break;
      case 'd':
      case 'i':
      case 'D':
      case 'I': {
        const int item = (move == 'd' || move == 'D') ? kDisksAction : kInstallAction;
        // Lowercase letters click with the mouse; uppercase ones use the space bar.
        const Via via = (move == 'd' || move == 'i') ? Via::kMouse : Via::kSpaceBar;
        answered = platform::headless::ToggleCheck(*f.CheckListBox1, item, via);
        break;
      }
      default:
        return ::testing::AssertionFailure() << "unknown move '" << move << "' in " << moves;
    }
    // Stops at the first unanswered move; for example, "NNd" with the disks action not answering
    // fails as move 3 ('d').
    if (!answered) {
      return ::testing::AssertionFailure()
             << "move " << i + 1 << " ('" << move << "') of \"" << moves
             << "\" was not answered at step " << CurrentStep;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace wizard::testing
