// The step machine: every Next and Back of both modes with the screen it leads to, the texts
// that carry the version, the action list and its check marks, Cancel on every step, the keys
// of hidden and disabled buttons, and the machine once CancelRequested is set.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diskset/state.h"
#include "platform/testing/stand_in_launchers_posix.h"
#include "platform/widgets/ui_headless.h"
#include "wizard/wizard_test_support.h"

namespace wizard {
namespace {

using platform::testing::Op;
using platform::testing::StandInLaunchers;
using testing::Play;
using testing::WizardHarness;

// ---- The screens, as the user reads them -----------------------------------------------------

constexpr char kHowToInstall[] =
    "insert disk 1 and enter A:\\INSTALL at the DOS prompt,\r"
    "or if using Windows: Click on Start, then Run and\r"
    "enter A:\\INSTALL and click on OK.";

enum class Text {
  kChooseJob,
  kFullOverview,
  kUpdateOverview,
  kActionList,
  kDisk1,
  kDisk2,
  kDisk3,
  kFullDone,
  kUpdateDone,
  kInstall,
  kEmpty,
};

std::string AskForDisk(int n) {
  return "Insert empty floppy disk " + std::to_string(n) + " and click on Next to continue.";
}

std::string Expected(Text text, const std::string& v = testing::kVersion) {
  switch (text) {
    case Text::kChooseJob:
      return "An older version of Tabrivant was not found on this computer.\r\r"
             "Choose an option from below and click Next to continue.";
    case Text::kFullOverview:
      return "This procedure will do any of the following:\r\r"
             "1.  Create diskettes to install Tabrivant " +
             v + "\r    on any other computer.\r\r2.  Begin the installation of Tabrivant " + v +
             "\r    on this computer.\r\rClick on Next to continue.";
    case Text::kUpdateOverview:
      return "This procedure will create diskettes to update\rTabrivant to version " + v +
             " on another computer.\r\rThree diskettes are required.\r\rClick on Next to continue.";
    case Text::kActionList:
      return "Check what you want to do below.\r\r"
             "If \"Create Tabrivant install diskettes\" is checked,\r"
             "3 empty 3-1/2\" floppy diskettes are required.";
    case Text::kDisk1:
      return "3 empty diskettes are required.\r\r"
             "Insert empty floppy disk 1 and click on Next to continue.";
    case Text::kDisk2:
      return AskForDisk(2);
    case Text::kDisk3:
      return AskForDisk(3);
    case Text::kFullDone:
      return "Full installation disks for Tabrivant " + v +
             "\rhave been created.  Take the 3 disks to any computer,\r" + kHowToInstall;
    case Text::kUpdateDone:
      return "Update disks for Tabrivant " + v +
             " have been created.\rTake the 3 disks to any computer that has Tabrivant,\r" +
             kHowToInstall;
    case Text::kInstall:
      return "Click on Next to install Tabrivant version " + v;
    case Text::kEmpty:
      return "";
  }
  return "?";
}

// The controls a screen shows: the job choice (both radio buttons and Label2), the action
// list and the three buttons.
enum Shown : unsigned { kChoice = 1, kList = 2, kBack = 4, kNext = 8, kCan = 16 };
constexpr unsigned kButtons = kBack | kNext | kCan;

struct Screen {
  Text text;
  unsigned shown;
  const char* next_caption = "&Next >";
  bool next_enabled = true;
};

::testing::AssertionResult ShowsScreen(const TInstForm& f, const Screen& s) {
  std::string diffs;
  auto check = [&diffs](bool ok, const std::string& what) {
    if (!ok) diffs += "\n  " + what;
  };
  check(f.Label1->caption() == Expected(s.text), "Label1 reads \"" + f.Label1->caption() + "\"");
  const bool choice = (s.shown & kChoice) != 0;
  check(f.RadioButton1->visible() == choice, "RadioButton1 visible is wrong");
  check(f.RadioButton2->visible() == choice, "RadioButton2 visible is wrong");
  check(f.Label2->visible() == choice, "Label2 visible is wrong");
  check(f.CheckListBox1->visible() == ((s.shown & kList) != 0), "CheckListBox1 visible is wrong");
  check(f.BackBut->visible() == ((s.shown & kBack) != 0), "BackBut visible is wrong");
  check(f.NextBut->visible() == ((s.shown & kNext) != 0), "NextBut visible is wrong");
  check(f.CanBut->visible() == ((s.shown & kCan) != 0), "CanBut visible is wrong");
  check(f.NextBut->caption() == s.next_caption, "NextBut reads \"" + f.NextBut->caption() + "\"");
  check(f.NextBut->enabled() == s.next_enabled, "NextBut enabled is wrong");
  if (diffs.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs:" << diffs;
}

enum class Start { kNothingInstalled, kOlderInstallation };

const char* StartName(Start start) {
  return start == Start::kNothingInstalled ? "nothing installed" : "older installation on C:";
}

void StartWizard(WizardHarness& w, Start start) {
  if (start == Start::kOlderInstallation) w.MakeInstallation("C:\\TABRIVAN");
  w.Start();
}

// Every file below the drive's root by host-relative path, with its bytes; folders as "/".
std::map<std::string, std::string> DriveTree(WizardHarness& w, char drive) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  const std::string root = w.drives().DriveFolder(drive);
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(item.path(), root).string();
    tree[name] =
        item.is_directory()
            ? "/"
            : platform::testing::TempDrives::ReadHostFile(item.path().string()).value_or("?");
  }
  return tree;
}

// ---- The transitions -------------------------------------------------------------------------

// Screens reached by the table below.
const Screen kChooseScreen{Text::kChooseJob, kChoice | kNext | kCan};
const Screen kUpdateOverviewScreen{Text::kUpdateOverview, kButtons};
const Screen kFullOverviewScreen{Text::kFullOverview, kNext | kCan};
const Screen kActionListScreen{Text::kActionList, kList | kButtons};
const Screen kDisk1Screen{Text::kDisk1, kButtons};
const Screen kDisk2Screen{Text::kDisk2, kButtons};
const Screen kDisk3Screen{Text::kDisk3, kButtons};
const Screen kUpdateDoneScreen{Text::kUpdateDone, kNext, "&Finish"};
const Screen kFullDoneFinishScreen{Text::kFullDone, kNext, "&Finish"};
const Screen kFullDoneGoOnScreen{Text::kFullDone, kNext | kCan};
const Screen kInstallFromListScreen{Text::kInstall, kButtons};
const Screen kInstallAfterDisksScreen{Text::kInstall, kNext | kCan};
const Screen kNothingToDoScreen{Text::kActionList, kButtons};  // step 10
const Screen kInstallingScreen{Text::kEmpty, kCan};            // step 9, after the extraction

TEST(StepMachine, EveryNextAndBackOfBothModes) {
  constexpr Start N = Start::kNothingInstalled;
  constexpr Start O = Start::kOlderInstallation;
  struct Transition {
    Start start;
    const char* before;  // the moves (see Play) that reach the step left
    int from;
    char move;      // 'N' or 'B'
    bool answered;  // false: the button is hidden, nothing happens
    int to;
    bool ends;
    std::optional<Screen> screen;  // nullopt: the window closes; its last text is not looked at
  };
  const Transition kTable[] = {
      // Update mode: no older installation, RadioButton1 checked.
      {N, "", 0, 'N', true, 2, false, kUpdateOverviewScreen},
      {N, "", 0, 'B', false, 0, false, kChooseScreen},
      {N, "N", 2, 'B', true, 0, false, kChooseScreen},
      {N, "N", 2, 'N', true, 4, false, kDisk1Screen},
      {N, "NN", 4, 'B', true, 2, false, kUpdateOverviewScreen},
      {N, "NN", 4, 'N', true, 5, false, kDisk2Screen},
      {N, "NNN", 5, 'B', true, 2, false, kUpdateOverviewScreen},
      {N, "NNN", 5, 'N', true, 6, false, kDisk3Screen},
      {N, "NNNN", 6, 'B', true, 2, false, kUpdateOverviewScreen},
      {N, "NNNN", 6, 'N', true, 7, false, kUpdateDoneScreen},
      {N, "NNNNN", 7, 'B', false, 7, false, kUpdateDoneScreen},
      {N, "NNNNN", 7, 'N', true, 8, true, std::nullopt},
      // Full mode chosen on step 0: step 0 cannot be reached again.
      {N, "R", 0, 'N', true, 2, false, kFullOverviewScreen},
      {N, "RN", 2, 'B', false, 2, false, kFullOverviewScreen},
      {N, "RN", 2, 'N', true, 3, false, kActionListScreen},
      // Full mode from an older installation; the list starts with the install action only.
      {O, "", 2, 'N', true, 3, false, kActionListScreen},
      {O, "", 2, 'B', false, 2, false, kFullOverviewScreen},
      {O, "N", 3, 'B', true, 2, false, kFullOverviewScreen},
      {O, "N", 3, 'N', true, 8, false, kInstallFromListScreen},
      {O, "Nd", 3, 'N', true, 4, false, kDisk1Screen},
      {O, "Ndi", 3, 'N', true, 4, false, kDisk1Screen},
      {O, "NI", 3, 'N', true, 10, false, kNothingToDoScreen},
      {O, "NdN", 4, 'B', true, 3, false, kActionListScreen},
      {O, "NdN", 4, 'N', true, 5, false, kDisk2Screen},
      {O, "NdNN", 5, 'B', true, 3, false, kActionListScreen},
      {O, "NdNN", 5, 'N', true, 6, false, kDisk3Screen},
      {O, "NdNNN", 6, 'B', true, 3, false, kActionListScreen},
      {O, "NdiNNN", 6, 'N', true, 7, false, kFullDoneFinishScreen},
      {O, "NdNNN", 6, 'N', true, 7, false, kFullDoneGoOnScreen},
      {O, "NdiNNNN", 7, 'B', false, 7, false, kFullDoneFinishScreen},
      {O, "NdiNNNN", 7, 'N', true, 8, true, std::nullopt},
      {O, "NdNNNN", 7, 'B', false, 7, false, kFullDoneGoOnScreen},
      {O, "NdNNNN", 7, 'N', true, 8, false, kInstallAfterDisksScreen},
      {O, "NN", 8, 'B', true, 2, false, kFullOverviewScreen},
      {O, "NdNNNNN", 8, 'B', false, 8, false, kInstallAfterDisksScreen},
      {O, "NN", 8, 'N', true, 9, true, kInstallingScreen},
      {O, "NIN", 10, 'B', true, 2, false, kFullOverviewScreen},
      {O, "NIN", 10, 'N', true, 10, true, kNothingToDoScreen},
  };
  // Step 9 starts the installer: a stand-in takes the launch.
  StandInLaunchers launchers(StandInLaunchers::Which::kXdgOpen);
  for (const Transition& t : kTable) {
    SCOPED_TRACE(::testing::Message() << StartName(t.start) << ", \"" << t.before << "\" to step "
                                      << t.from << ", then " << t.move);
    WizardHarness w;
    StartWizard(w, t.start);
    ASSERT_TRUE(Play(w, t.before));
    ASSERT_EQ(CurrentStep, t.from);
    EXPECT_EQ(static_cast<bool>(Play(w, std::string(1, t.move))), t.answered);
    EXPECT_EQ(CurrentStep, t.to);
    EXPECT_EQ(w.Ended(), t.ends);
    if (t.screen) {
      EXPECT_TRUE(ShowsScreen(w.form(), *t.screen));
    }
    EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{});
  }
}

TEST(StepMachine, TheJobChoiceDescribesBothJobs) {
  WizardHarness w;
  w.Start();
  const TInstForm& f = w.form();
  ASSERT_TRUE(ShowsScreen(f, kChooseScreen));
  EXPECT_EQ(f.RadioButton1->caption(), "Create Tabrivant disks to update another computer");
  EXPECT_TRUE(f.RadioButton1->checked());
  EXPECT_FALSE(f.RadioButton2->checked());
  // The full-mode choice names both of its jobs: this computer, and floppies for another one.
  const std::string full_choice = f.RadioButton2->caption() + " " + f.Label2->caption();
  EXPECT_NE(f.Label2->caption(), "Label2");
  EXPECT_NE(f.RadioButton2->caption(), "");
  EXPECT_NE(full_choice.find("this computer"), std::string::npos) << full_choice;
  EXPECT_NE(full_choice.find("other computer"), std::string::npos) << full_choice;
}

TEST(StepMachine, TextsCarryTheSetVersion) {
  constexpr Start N = Start::kNothingInstalled;
  constexpr Start O = Start::kOlderInstallation;
  const struct {
    Start start;
    const char* version;
    const char* moves;
    Text text;
  } kCases[] = {
      {O, "5.0", "", Text::kFullOverview},        {N, "5.0", "N", Text::kUpdateOverview},
      {O, "10.2beta", "", Text::kFullOverview},   {N, "10.2beta", "N", Text::kUpdateOverview},
      {N, "10.2beta", "RN", Text::kFullOverview}, {O, "10.2beta", "NN", Text::kInstall},
      {O, "", "", Text::kFullOverview},           {N, "", "N", Text::kUpdateOverview},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << StartName(c.start) << ", version \"" << c.version
                                      << "\", moves \"" << c.moves << "\"");
    WizardHarness w;
    testing::SampleDiskSet set;
    set.version = c.version;
    w.WriteDiskSet(set);
    StartWizard(w, c.start);
    ASSERT_EQ(w.BoxTexts(), std::vector<std::string>{});
    ASSERT_TRUE(Play(w, c.moves));
    EXPECT_EQ(w.Text(), Expected(c.text, c.version));
  }
}

// ---- The action list -------------------------------------------------------------------------

TEST(StepMachine, TheActionListIsFilledByMode) {
  const struct {
    Start start;
    const char* moves;
    bool disks, install;
  } kCases[] = {
      {Start::kNothingInstalled, "", true, false},    // update mode: never shown
      {Start::kOlderInstallation, "", false, true},   // full mode from the start
      {Start::kNothingInstalled, "RN", false, true},  // full mode chosen on step 0: refilled
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << StartName(c.start) << ", moves \"" << c.moves << "\"");
    WizardHarness w;
    StartWizard(w, c.start);
    ASSERT_TRUE(Play(w, c.moves));
    const platform::CheckListBox& list = *w.form().CheckListBox1;
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(kDisksAction), "Create Tabrivant install diskettes");
    EXPECT_EQ(list.item(kInstallAction), "Install Tabrivant on this computer");
    EXPECT_EQ(list.checked(kDisksAction), c.disks);
    EXPECT_EQ(list.checked(kInstallAction), c.install);
    EXPECT_FALSE(list.visible());
  }
}

// Clicks on a check box run CheckClick; the space bar changes a mark without it. Entering
// step 3 runs it too, and leaving step 3 enables Next.
TEST(StepMachine, NextIsEnabledByTheChecksAsClicksAndStep3EntryReportThem) {
  const struct {
    const char* moves;  // from an older installation; the first Next shows step 3
    int step;
    bool next_enabled;
    int next_goes_to;  // -1: Next does not answer
  } kCases[] = {
      {"N", 3, true, 8},
      {"Ni", 3, false, -1},
      {"Nii", 3, true, 8},
      {"Nid", 3, true, 4},
      {"Ndi", 3, true, 4},
      {"Nidd", 3, false, -1},
      {"NI", 3, true, 10},    // unchecked by the
                              // space bar: Next stays
                              // enabled
      {"NiI", 3, false, -1},  // checked again by the space bar: Next stays disabled
      {"NiId", 3, true, 4},
      {"NiB", 2, true, 3},     // Back leaves Next enabled
      {"NiBN", 3, false, -1},  // on entry the list's marks decide
      {"NIBN", 3, false, -1},
      {"NdBN", 3, true, 4},  // the marks are kept between visits
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "moves \"" << c.moves << "\"");
    WizardHarness w;
    StartWizard(w, Start::kOlderInstallation);
    ASSERT_TRUE(Play(w, c.moves));
    ASSERT_EQ(CurrentStep, c.step);
    EXPECT_EQ(w.form().NextBut->enabled(), c.next_enabled);
    EXPECT_EQ(w.Next(), c.next_goes_to >= 0);
    EXPECT_EQ(CurrentStep, c.next_goes_to >= 0 ? c.next_goes_to : c.step);
  }
}

// ---- Cancel and the keys ---------------------------------------------------------------------

enum class Input { kClickCancel, kEnter, kEscape, kAltN, kAltB, kAltC };

const char* InputName(Input input) {
  switch (input) {
    case Input::kClickCancel:
      return "click on Cancel";
    case Input::kEnter:
      return "Enter";
    case Input::kEscape:
      return "Esc";
    case Input::kAltN:
      return "Alt+N";
    case Input::kAltB:
      return "Alt+B";
    case Input::kAltC:
      return "Alt+C";
  }
  return "?";
}

bool Give(WizardHarness& w, Input input) {
  namespace headless = platform::headless;
  switch (input) {
    case Input::kClickCancel:
      return w.Cancel();
    case Input::kEnter:
      return headless::PressKey(platform::Key::kEnter);
    case Input::kEscape:
      return headless::PressKey(platform::Key::kEscape);
    case Input::kAltN:
      return headless::PressAlt('N');
    case Input::kAltB:
      return headless::PressAlt('b');
    case Input::kAltC:
      return headless::PressAlt('C');
  }
  return false;
}

TEST(StepMachine, CancelEndsTheProgramOnAnyStepWithoutAQuestion) {
  constexpr Start N = Start::kNothingInstalled;
  constexpr Start O = Start::kOlderInstallation;
  const struct {
    Start start;
    const char* moves;
    int step;
  } kSteps[] = {
      {N, "", 0},       {N, "N", 2},   {N, "NNN", 5},     {O, "", 2},
      {O, "N", 3},      {O, "NdN", 4}, {O, "NdNN", 5},    {O, "NdNNN", 6},
      {O, "NdNNNN", 7}, {O, "NN", 8},  {O, "NdNNNNN", 8}, {O, "NIN", 10},
  };
  for (const auto& s : kSteps) {
    for (Input input : {Input::kClickCancel, Input::kEscape, Input::kAltC}) {
      SCOPED_TRACE(::testing::Message()
                   << StartName(s.start) << ", moves \"" << s.moves << "\", " << InputName(input));
      WizardHarness w;
      StartWizard(w, s.start);
      ASSERT_TRUE(Play(w, s.moves));
      ASSERT_EQ(CurrentStep, s.step);
      const std::string text = w.Text();
      const auto c_before = DriveTree(w, 'C');
      const auto a_before = DriveTree(w, 'A');

      EXPECT_TRUE(Give(w, input));
      EXPECT_TRUE(diskset::CancelRequested);
      EXPECT_TRUE(w.Ended());
      EXPECT_EQ(CurrentStep, s.step);
      EXPECT_EQ(w.Text(), text);
      EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{});
      EXPECT_FALSE(w.Next()) << "the program has ended";
      EXPECT_EQ(DriveTree(w, 'C'), c_before);
      EXPECT_EQ(DriveTree(w, 'A'), a_before);
    }
  }
}

TEST(StepMachine, KeysOfHiddenOrDisabledButtonsDoNothing) {
  constexpr Start N = Start::kNothingInstalled;
  constexpr Start O = Start::kOlderInstallation;
  const struct {
    Start start;
    const char* moves;
    Input input;
    bool answered;
    int step;  // after the key
    bool ends;
  } kCases[] = {
      {N, "", Input::kAltB, false, 0, false},  // Back hidden on step 0
      {N, "", Input::kEnter, true, 2, false},
      {N, "N", Input::kAltB, true, 0, false},
      {N, "NB", Input::kEnter, true, 2, false},  // the focus is on the hidden Back: Enter is Next's
      {O, "", Input::kAltB, false, 2, false},    // Back hidden in full mode
      {O, "Ni", Input::kEnter, false, 3, false},  // Next disabled with no action checked
      {O, "Ni", Input::kAltN, false, 3, false},
      {O, "Ni", Input::kAltB, true, 2, false},
      {O, "NdiNNNN", Input::kEscape, false, 7, false},  // "&Finish": Cancel hidden
      {O, "NdiNNNN", Input::kAltC, false, 7, false},
      {O, "NdiNNNN", Input::kAltB, false, 7, false},
      {O, "NdiNNNN", Input::kEnter, true, 8, true},
      {O, "NdNNNN", Input::kAltB, false, 7, false},
      {O, "NdNNNN", Input::kAltN, true, 8, false},
      {O, "NdNNNNN", Input::kAltB, false, 8, false},
      {N, "NNNNN", Input::kEscape, false, 7, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << StartName(c.start) << ", moves \"" << c.moves << "\", " << InputName(c.input));
    WizardHarness w;
    StartWizard(w, c.start);
    ASSERT_TRUE(Play(w, c.moves));
    EXPECT_EQ(Give(w, c.input), c.answered);
    EXPECT_EQ(CurrentStep, c.step);
    EXPECT_EQ(w.Ended(), c.ends);
    EXPECT_FALSE(diskset::CancelRequested);
  }
}

// ---- CancelRequested -------------------------------------------------------------------------

// While CancelRequested is set, ShowStep changes nothing and runs no entry action, but Next
// and Back still move CurrentStep and Next still ends the program where the transitions say.
// The flag is set here on its own, as a copy sets it, so that the machine can be watched as
// the program runs on (a failed copy now also ends the program: see the next test).
TEST(StepMachine, WithCancelRequestedTheScreenStaysAndNothingIsWritten) {
  constexpr Start N = Start::kNothingInstalled;
  constexpr Start O = Start::kOlderInstallation;
  const struct {
    Start start;
    const char* before;  // then the flag is set
    const char* moves;   // each answered; the program ends with the last one
    std::vector<int> steps;
  } kCases[] = {
      {O, "NdNN", "NNNNN", {6, 7, 8, 9, 9}},  // floppy 1 written, both actions: ends at 9
      {O, "NdiNN", "NNN", {6, 7, 8}},         // disks only: ends at 7
      {N, "NNN", "NNN", {6, 7, 8}},           // update floppies: ends at 7
      {N, "", "NNNNNN", {2, 4, 5, 6, 7, 8}},  {O, "N", "NBNNNBNN", {8, 2, 3, 8, 9, 8, 9, 9}},
      {O, "NI", "NBNNN", {10, 2, 3, 10, 10}},
  };
  StandInLaunchers launchers(StandInLaunchers::Which::kXdgOpen);
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << StartName(c.start) << ", \"" << c.before
                                      << "\", flag set, then \"" << c.moves << "\"");
    WizardHarness w;
    StartWizard(w, c.start);
    ASSERT_TRUE(Play(w, c.before));
    diskset::CancelRequested = true;
    const TInstForm& f = w.form();
    const std::string text = w.Text();
    const bool back = f.BackBut->visible(), next = f.NextBut->visible(), can = f.CanBut->visible();
    const std::string caption = f.NextBut->caption();
    const auto c_before = DriveTree(w, 'C');
    const auto a_before = DriveTree(w, 'A');

    // Plain clicks: Play would put a fresh diskette into A: on the floppy steps.
    const std::string moves = c.moves;
    ASSERT_EQ(moves.size(), c.steps.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "move " << i + 1);
      ASSERT_FALSE(w.Ended());
      ASSERT_TRUE(moves[i] == 'N' ? w.Next() : w.Back());
      EXPECT_EQ(CurrentStep, c.steps[i]);
      EXPECT_EQ(w.Text(), text);
      EXPECT_EQ(f.BackBut->visible(), back);
      EXPECT_EQ(f.NextBut->visible(), next);
      EXPECT_EQ(f.CanBut->visible(), can);
      EXPECT_EQ(f.NextBut->caption(), caption);
      EXPECT_FALSE(f.CheckListBox1->visible());
      EXPECT_FALSE(f.RadioButton1->visible());
    }
    EXPECT_TRUE(w.Ended());
    EXPECT_EQ(DriveTree(w, 'C'), c_before) << "an entry action ran";
    EXPECT_EQ(DriveTree(w, 'A'), a_before) << "a floppy was written";
    EXPECT_FALSE(launchers.Read().has_value()) << "the installer was started";
    EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{});
  }
}

// A copy that fails while floppy 1 is written: its box once, the request for floppy 2 still
// shown (the floppy counts as done), nothing more written, and the program ends.
TEST(StepMachine, ACopyThatFailsOnFloppy1IsReportedAndEndsTheProgram) {
  const struct {
    Start start;
    const char* before;
    const char* box;
  } kCases[] = {
      {Start::kOlderInstallation, "NdN", "Cannot create A:\\DISK1."},
      {Start::kNothingInstalled, "NN", "Cannot create A:\\INSTALL.EXE."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(StartName(c.start));
    WizardHarness w;
    StartWizard(w, c.start);
    ASSERT_TRUE(Play(w, c.before));
    ASSERT_EQ(CurrentStep, 4);
    w.faults().FailNth(Op::kCreate, 1, "A:");

    ASSERT_TRUE(Play(w, "N"));
    EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_EQ(CurrentStep, 5);
    EXPECT_EQ(w.Text(), AskForDisk(2));
    EXPECT_TRUE(diskset::CancelRequested);
    EXPECT_TRUE(w.Ended());
    EXPECT_EQ(DriveTree(w, 'A'), (std::map<std::string, std::string>{}));
    EXPECT_FALSE(w.Next()) << "the program has ended";
  }
}

}  // namespace
}  // namespace wizard
