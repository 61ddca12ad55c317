// A harness for wizard tests: temporary drives C:, D:, A: and E:, a disk set in E:\WIZ\ beside
// the program (E:\WIZ\SETUP.EXE), the fault-injecting file service, and the window on the
// headless backend.
//
//   WizardHarness w;             // a sound disk set of version "5.0", nothing installed
//   w.Start();                   // creates InstForm and runs the loop: Initialize runs
//   w.Next();                    // clicks NextBut
//   EXPECT_EQ(w.form().Label1->caption(), "...");
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diskset/writer.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/temp_drives.h"
#include "platform/ui_headless.h"
#include "wizard/dos_setup.h"

namespace wizard::testing {

inline constexpr char kSourceDir[] = "E:\\WIZ\\";
inline constexpr char kProgramPath[] = "E:\\WIZ\\SETUP.EXE";
inline constexpr char kVersion[] = "5.0";

// One file of the sample disk set: its name and its bytes.
using SampleFile = std::pair<std::string, std::string>;

// The sample disk set: DISK1.EXE's head entry INSTALL.EXE (the stub) and one more entry, two
// entries in DISK2.BIN (one of them 10,000 bytes, three chunks) and two in DISK3.BIN.
struct SampleDiskSet {
  std::string version = kVersion;
  std::string stub;
  std::vector<SampleFile> files[3];

  SampleDiskSet();
  // The entries of disk-set file n (1 to 3) as they are extracted, the head entry first.
  std::vector<SampleFile> Entries(int n) const;
  // Every entry of the three files, in the order they are extracted.
  std::vector<SampleFile> AllEntries() const;
  diskset::StreamImage Image(int n) const;
};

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

}  // namespace wizard::testing
