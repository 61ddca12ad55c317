// TInstForm: the window built from its form description, and its start-up handler Initialize.
#include <utility>

#include "diskset/extract.h"
#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"
#include "wizard/dos_setup.h"
#include "wizard/form_binding.h"
#include "wizard/form_description.h"

namespace wizard {
TInstForm::TInstForm() : platform::Form("InstForm") {}

TInstForm::~TInstForm() {
  if (InstForm == this) {
    InstForm = nullptr;
    diskset::SetStatusLineHook(nullptr);
  }
  // Children before parents: destroy in the reverse order of creation.
  while (!owned_.empty()) owned_.pop_back();
}

void TInstForm::Adopt(std::unique_ptr<platform::Control> control) {
  owned_.push_back(std::move(control));
}

std::unique_ptr<TInstForm> CreateInstForm(std::string& error) {
  auto form = CreateFormFrom(InstFormDescription(), error);
  if (form == nullptr) return nullptr;
  InstForm = form.get();
  // Closing the window is a Cancel: a copy under way stops and nothing is started afterwards.
  form->on_close = [raw = form.get()] { raw->DoCancel(); };
  // The extraction's "Copying " line is the window's message text.
  diskset::SetStatusLineHook(
      [label = form->Label1](const std::string& text) { label->SetCaption(text); });
  return form;
}

namespace {

constexpr char kUnreachableFolderText[] =
    "Setup cannot open the folder it was started from: Windows gives its name with letters "
    "Setup cannot use.\r\r"
    "Copy Setup and the files DISK1.EXE, DISK2.BIN and DISK3.BIN to a folder whose name "
    "uses only the letters A to Z and digits, and start Setup from there.";

// The disk set is checked before anything else: DISK1.EXE first, so that a missing or
// damaged DISK1.EXE is named as such, then DISK2.BIN and DISK3.BIN. On a fault the error box
// has been shown and the application asked to end.
void CheckDiskSet() {
  const std::string disk1 = diskset::SourceDir + diskset::DiskSetFileName(1);
  if (!platform::Files().FileExists(disk1)) {
    TellEvent("check disk set " + diskset::SourceDir + ": " + disk1 + " not found");
    platform::ErrorBox("File " + disk1 + " not found.");
    platform::App().TerminateAfterFault();
    return;
  }
  if (!diskset::LocateFirstEntry()) {
    TellEvent("check disk set " + diskset::SourceDir + ": " + disk1 + " invalid");
    platform::ErrorBox("File " + disk1 + " is invalid.");
    platform::App().TerminateAfterFault();
    return;
  }
  diskset::ValidateDiskSet();
  TellEvent("check disk set " + diskset::SourceDir + ": " +
            (platform::App().terminated() ? "failed" : "version " + diskset::SetVersion));
}

}  // namespace

void TInstForm::Initialize() {
  // Lay out from the window's actual outer size.
  const int w = width();
  const int h = height();
  Panel1->SetWidth(w - 20);
  Panel1->SetHeight(h - 80);
  CheckListBox1->SetWidth(Panel1->width() - 20);
  BackBut->SetTop(h - 60);
  NextBut->SetTop(h - 60);
  CanBut->SetTop(h - 60);

  RadioButton1->Hide();
  RadioButton2->Hide();
  Label2->Hide();

  if (SourceFolder.empty()) {
    const std::string program = platform::Files().ProgramPath();
    if (program.empty()) {
      // The folder's name has no spelling the program can use: no file of the disk set beside
      // it can be reached, so "not found" would mislead.
      TellEvent("check program folder: no usable name");
      platform::ErrorBox(kUnreachableFolderText);
      platform::App().TerminateAfterFault();
      return;
    }
    diskset::SourceDir = platform::NormalizeDir(platform::JustPathname(program));
  } else {
    diskset::SourceDir = platform::NormalizeDir(SourceFolder);
  }

  CheckDiskSet();
  if (platform::App().terminated()) return;

  DetectInstallation();
  RadioButton1->SetChecked(true);
  FillActionList();
  ShowStep();
}

bool ProbeDrive(char letter) {
  InstallDir = std::string(1, letter) + ":\\TABRIVAN";
  const bool accessible = platform::IsDirectory(InstallDir);
  InstallDir = platform::AddBackslash(InstallDir);
  return accessible && platform::Files().FileExists(InstallDir + "SCORE.OVR") &&
         platform::Files().FileExists(InstallDir + "QORM3.EXE");
}

bool DetectInstallation() {
  bool found = ProbeDrive('C');
  if (!found) found = ProbeDrive('D');
  if (!found) InstallDir.clear();
  TellEvent("check older installation: " + (found ? "found in " + InstallDir : "none"));
  FullMode = found;
  CurrentStep = FullMode ? kFirstStepWithInstallation : kFirstStepWithoutInstallation;
  return found;
}

}  // namespace wizard
