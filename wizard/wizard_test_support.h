// A harness for wizard tests: temporary drives C:, D:, A: and E:, a disk set in E:\WIZ\ beside
// the program (E:\WIZ\SETUP.EXE), the fault-injecting file service, and the window on the
// headless backend.
//
//   WizardHarness w;             // a sound disk set of version "5.0", nothing installed
//   w.Start();                   // creates InstForm and runs the loop: Initialize runs
//   w.Next();                    // clicks NextBut
//   EXPECT_EQ(w.form().Label1->caption(), "...");
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diskset/writer.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/temp_drives.h"
#include "platform/widgets/ui_headless.h"
#include "wizard/dos_setup.h"
#include "wizard/sample_disk_set.h"

namespace wizard::testing {

class WizardHarness {
 public:
  WizardHarness();
  ~WizardHarness();

  platform::testing::TempDrives& drives() { return drives_; }
  platform::testing::FaultFileSystem& faults() { return *faults_; }
  const SampleDiskSet& disk_set() const { return sample_; }

  // Writes the sample set into E:\WIZ\ (done by the constructor), or a set of the test's own.
  void WriteDiskSet(const SampleDiskSet& set);
  void WriteDiskSet(const std::optional<diskset::StreamImage>& disk1,
                    const std::optional<diskset::StreamImage>& disk2,
                    const std::optional<diskset::StreamImage>& disk3);
  // Puts both marker files of an older installation into `folder` ("C:\TABRIVAN").
  void MakeInstallation(const std::string& folder);

  // Creates InstForm and runs the message loop, which runs Initialize. `before_run` runs on
  // the new window before the loop shows it (a test can resize it there).
  void Start(const std::function<void(TInstForm&)>& before_run = {});
  TInstForm& form() { return *form_; }
  bool started() const { return form_ != nullptr; }

  // Clicks, as the user makes them; false when the button did not answer.
  bool Next() { return platform::headless::Click(*form_->NextBut); }
  bool Back() { return platform::headless::Click(*form_->BackBut); }
  bool Cancel() { return platform::headless::Click(*form_->CanBut); }
  const std::string& Text() const { return form_->Label1->caption(); }
  bool Ended() const { return platform::App().terminated(); }

  // The boxes shown so far, by text.
  std::vector<std::string> BoxTexts() const;

 private:
  platform::testing::TempDrives drives_;
  std::unique_ptr<platform::testing::FaultFileSystem> faults_;
  SampleDiskSet sample_;
  std::unique_ptr<TInstForm> form_;
};

// Plays `moves` on the window, one input per character: 'N' clicks NextBut, 'B' BackBut,
// 'R' RadioButton2; 'd' and 'i' click the check box of the disks and of the install action,
// 'D' and 'I' toggle it with the space bar (no click event). Before a Next that leaves step 4,
// 5 or 6 (and so writes a floppy) drive A: gets a fresh empty diskette. Fails at the first
// input the window did not answer.
::testing::AssertionResult Play(WizardHarness& w, std::string_view moves);

}  // namespace wizard::testing
