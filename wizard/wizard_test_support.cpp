#include "wizard/wizard_test_support.h"

#include <stdlib.h>  // mkdtemp, setenv

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "diskset/extract.h"
#include "diskset/state.h"
#include "platform/file_system.h"
#include "platform/ui_headless.h"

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

::testing::AssertionResult Play(WizardHarness& w, std::string_view moves) {
  using platform::headless::Via;
  TInstForm& f = w.form();
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const char move = moves[i];
    bool answered = false;
    switch (move) {
      case 'N':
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
        const Via via = (move == 'd' || move == 'i') ? Via::kMouse : Via::kSpaceBar;
        answered = platform::headless::ToggleCheck(*f.CheckListBox1, item, via);
        break;
      }
      default:
        return ::testing::AssertionFailure() << "unknown move '" << move << "' in " << moves;
    }
    if (!answered) {
      return ::testing::AssertionFailure()
             << "move " << i + 1 << " ('" << move << "') of \"" << moves
             << "\" was not answered at step " << CurrentStep;
    }
  }
  return ::testing::AssertionSuccess();
}

namespace {

namespace fs = std::filesystem;

// The stand-ins' record and the file whose presence releases a waiting stand-in.
std::string RecordFile(const std::string& root) { return root + "/record"; }
std::string ReleaseFile(const std::string& root) { return root + "/release"; }

bool WriteHost(const std::string& path, std::string_view bytes) {
  try {
    platform::testing::TempDrives::WriteHostFile(path, bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

StandInLaunchers::StandInLaunchers(Which which) {
  std::string pattern = (fs::temp_directory_path() / "tabrivant-launchers-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder from " + pattern);
  }
  root_ = pattern;
  fs::create_directory(root_ + "/bin");
  if (const char* path = std::getenv("PATH"); path != nullptr) saved_path_ = path;
  if (which != Which::kNone) WriteStandIn("xdg-open");
  if (which == Which::kDosBoxAndXdgOpen) WriteStandIn("dosbox");
  ::setenv("PATH", (root_ + "/bin").c_str(), 1);
}

StandInLaunchers::~StandInLaunchers() {
  if (saved_path_) {
    ::setenv("PATH", saved_path_->c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
  // A stand-in still waiting finishes before its folder goes.
  Release();
  if (Read().has_value()) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Read()->finished && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void StandInLaunchers::WriteStandIn(const std::string& name) const {
  const std::string record = RecordFile(root_);
  const std::string script =
      "#!/bin/sh\n"
      "PATH='" +
      saved_path_.value_or("/usr/bin:/bin") + "'; export PATH\n" + "{ echo \"program=" + name +
      "\"; echo \"cwd=$(pwd -P)\"\n" +
      "  for a in \"$@\"; do printf '%s\\n' \"arg=$a\"; done; } > '" + record + ".tmp'\n" + "mv '" +
      record + ".tmp' '" + record + "'\n" + "i=0; while [ ! -e '" + ReleaseFile(root_) +
      "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n" + "echo finished >> '" + record +
      "'\n";
  const std::string file = root_ + "/bin/" + name;
  if (!WriteHost(file, script)) throw std::runtime_error("cannot write " + file);
  fs::permissions(file, fs::perms::owner_all);
}

std::optional<StandInLaunchers::Record> StandInLaunchers::Read() const {
  const std::optional<std::string> text =
      platform::testing::TempDrives::ReadHostFile(RecordFile(root_));
  if (!text) return std::nullopt;
  Record r;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("program=")) r.program = line.substr(8);
    if (line.starts_with("cwd=")) r.cwd = line.substr(4);
    if (line.starts_with("arg=")) r.args.push_back(line.substr(4));
    if (line == "finished") r.finished = true;
  }
  return r;
}

std::optional<StandInLaunchers::Record> StandInLaunchers::Await() const {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Read().has_value()) {
    if (std::chrono::steady_clock::now() > limit) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Read();
}

void StandInLaunchers::Release() { WriteHost(ReleaseFile(root_), ""); }

std::string CanonicalHostPath(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::canonical(path, ec);
  return ec ? path : p.string();
}

}  // namespace wizard::testing
