#include "wizard/wizard_test_support.h"

#include <stdexcept>

#include "diskset/extract.h"
#include "diskset/state.h"
#include "platform/file_system.h"

namespace wizard::testing {
namespace {

std::string Repeated(std::string_view pattern, std::size_t length) {
  std::string s;
  s.reserve(length);
  while (s.size() < length) s += pattern;
  s.resize(length);
  return s;
}

}  // namespace

SampleDiskSet::SampleDiskSet() {
  stub = "MZ" + Repeated("stub installer ", 1200);
  files[0] = {{"README.TXT", "Tabrivant 5.0\r\n"}};
  files[1] = {{"SCORE.OVR", Repeated("overlay ", 10000)}, {"PLAYERS.DAT", Repeated("p", 300)}};
  files[2] = {{"QORM3.EXE", Repeated("MZqorm", 5000)}, {"EMPTY.DAT", ""}};
}

std::vector<SampleFile> SampleDiskSet::Entries(int n) const {
  std::vector<SampleFile> entries;
  if (n == 1) entries.emplace_back("INSTALL.EXE", stub);
  for (const auto& f : files[n - 1]) entries.push_back(f);
  return entries;
}

std::vector<SampleFile> SampleDiskSet::AllEntries() const {
  std::vector<SampleFile> all;
  for (int n = 1; n <= 3; ++n) {
    for (auto& e : Entries(n)) all.push_back(std::move(e));
  }
  return all;
}

diskset::StreamImage SampleDiskSet::Image(int n) const {
  diskset::StreamImage image = n == 1 ? diskset::StreamImage::Installer(stub, version)
                                      : diskset::StreamImage::Volume(version);
  for (const auto& [name, data] : files[n - 1]) image.Add(name, data);
  return image;
}

WizardHarness::WizardHarness() : drives_("cdae") {
  faults_ = std::make_unique<platform::testing::FaultFileSystem>();
  faults_->SetProgramPath(kProgramPath);
  ResetWizardState();
  platform::headless::Reset();
  WriteDiskSet(sample_);
}

WizardHarness::~WizardHarness() {
  diskset::SetStatusLineHook(nullptr);
  form_.reset();
  platform::headless::Reset();
  ResetWizardState();
  faults_.reset();
}

void WizardHarness::WriteDiskSet(const SampleDiskSet& set) {
  sample_ = set;
  WriteDiskSet(set.Image(1), set.Image(2), set.Image(3));
}

void WizardHarness::WriteDiskSet(const std::optional<diskset::StreamImage>& disk1,
                                 const std::optional<diskset::StreamImage>& disk2,
                                 const std::optional<diskset::StreamImage>& disk3) {
  drives_.MakeDir(kSourceDir);
  for (int n = 1; n <= 3; ++n) {
    platform::Files().DeleteFile(kSourceDir + diskset::DiskSetFileName(n));
  }
  if (!diskset::WriteDiskSet(kSourceDir, disk1, disk2, disk3)) {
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

}  // namespace wizard::testing
