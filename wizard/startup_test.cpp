// Start-up: the window built from its description, Initialize's relayout, the disk-set checks
// and the detection of an older installation.
#include <gtest/gtest.h>

#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "wizard/form_binding.h"
#include "wizard/form_description.h"
#include "wizard/wizard_test_support.h"

namespace wizard {
namespace {

using testing::WizardHarness;

// The form is only created, never started, so these are the description's design values before any
// relayout by Initialize.
TEST(InstFormDescription, BuildsEveryControlAsDesigned) {
  WizardHarness w;
  std::string error;
  auto form = CreateInstForm(error);
  ASSERT_NE(form, nullptr) << error;
  EXPECT_EQ(form->caption(), "Tabrivant Setup");
  EXPECT_EQ(form->width(), 622);
  EXPECT_EQ(form->height(), 451);
  EXPECT_EQ(form->CheckListBox1->parent(), form->Panel1);
  EXPECT_FALSE(form->CheckListBox1->visible());
  EXPECT_EQ(form->CheckListBox1->item_height(), 25);
  EXPECT_TRUE(form->NextBut->is_default());
  EXPECT_TRUE(form->CanBut->is_cancel());
  EXPECT_EQ(form->BackBut->caption(), "< &Back");
  EXPECT_EQ(form->NextBut->Shortcut(), 'N');
  EXPECT_EQ(form->CanBut->left(), 516);
  EXPECT_EQ(form->RadioButton2->top(), 180);
  EXPECT_EQ(form->Label2->caption(), "Label2");
  EXPECT_FALSE(form->DoRun.NotifyWhenDone);
  EXPECT_EQ(form->DoRun.TimeOut, 0);
  EXPECT_EQ(form->DoRun.ShowState, platform::WindowState::kNormal);
}

// Each case spoils its own copy of the real description in one way; CreateFormFrom must then give
// no form and an error naming the culprit. Copying per case keeps one spoiling from reaching the
// next.
TEST(InstFormDescription, NamesThatBindToNothingAreStartupErrors) {
  WizardHarness w;
  const FormDescription& real = InstFormDescription();
  // A vector copy, so a case can edit or drop entries before the parts are put back into the
  // spoiled copy.
  std::vector<ComponentDescription> components(real.components.begin(), real.components.end());

  struct Case {
    const char* what;
    std::function<void(FormDescription&, std::vector<ComponentDescription>&)> spoil;
    const char* message_part;
  } cases[] = {
      {"unknown click handler",
       [](FormDescription&, std::vector<ComponentDescription>& c) { c[2].on_click = "GoNxt"; },
       "GoNxt"},
      {"unknown activation handler",
       [](FormDescription& f, std::vector<ComponentDescription>&) { f.on_activate = "Init"; },
       "Init"},
      {"unknown component",
       [](FormDescription&, std::vector<ComponentDescription>& c) { c[4].name = "Label9"; },
       "Label9"},
      {"component left out",
       [](FormDescription&, std::vector<ComponentDescription>& c) { c.pop_back(); }, "Label2"},
      {"wrong kind for its field",
       [](FormDescription&, std::vector<ComponentDescription>& c) {
         // The expected message names CanBut, so this case relies on component 1 of the
         // description being bound to CanBut; likewise, dropping the last component relies on
         // Label2 being last.
         c[1].kind = ComponentKind::kLabel;
       },
       "CanBut"},
  };
  for (auto& c : cases) {
    FormDescription spoiled = real;
    std::vector<ComponentDescription> parts = components;
    c.spoil(spoiled, parts);
    spoiled.components = parts;
    std::string error;
    EXPECT_EQ(CreateFormFrom(spoiled, error), nullptr) << c.what;
    EXPECT_NE(error.find(c.message_part), std::string::npos) << c.what << ": " << error;
  }
}

// Both cases fit one rule: the panel is 20 narrower and 80 shorter than the window, the list 20
// narrower than the panel, and the buttons' top 60 above the window's bottom (451 - 60 = 391, 400
// - 60 = 340), while Back stays at left 48.
TEST(Initialize, LaysOutFromTheOuterSize) {
  struct Case {
    int w, h;
    int panel_w, panel_h, list_w, buttons_top;
  } cases[] = {{622, 451, 602, 371, 582, 391}, {500, 400, 480, 320, 460, 340}};
  for (const auto& c : cases) {
    WizardHarness w;
    // The size is set through Start's hook, and the layout checked below is the one made for that
    // size.
    w.Start([&](TInstForm& f) { f.Resize(c.w, c.h); });
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    const TInstForm& f = w.form();
    EXPECT_EQ(f.Panel1->width(), c.panel_w);
    EXPECT_EQ(f.Panel1->height(), c.panel_h);
    EXPECT_EQ(f.CheckListBox1->width(), c.list_w);
    EXPECT_EQ(f.BackBut->top(), c.buttons_top);
    EXPECT_EQ(f.NextBut->top(), c.buttons_top);
    EXPECT_EQ(f.CanBut->top(), c.buttons_top);
    EXPECT_EQ(f.BackBut->left(), 48);
  }
}

// SourceDir is the program's folder with its trailing backslash; a program in a drive's root gives
// just "E:\".
TEST(Initialize, SourceDirIsTheProgramsFolder) {
  struct Case {
    const char* program;
    const char* source_dir;
  } cases[] = {{"E:\\WIZ\\SETUP.EXE", "E:\\WIZ\\"}, {"E:\\SETUP.EXE", "E:\\"}};
  for (const auto& c : cases) {
    WizardHarness w;
    w.faults().SetProgramPath(c.program);
    w.drives().MakeDir(c.source_dir);
    w.WriteDiskSet(w.disk_set().Image(1), w.disk_set().Image(2), w.disk_set().Image(3));
    // The set is written to E:\WIZ\; a program in E:\ needs its own copy there.
    for (int n = 1; n <= 3; ++n) {
      const std::string name = diskset::DiskSetFileName(n);
      w.drives().WriteFile(std::string(c.source_dir) + name,
                           *w.drives().ReadFile(std::string(testing::kSourceDir) + name));
    }
    // No box is shown, so the set was read from the program's folder and not from E:\WIZ\.
    w.Start();
    EXPECT_EQ(diskset::SourceDir, c.source_dir) << c.program;
    EXPECT_EQ(diskset::SetVersion, "5.0") << c.program;
    EXPECT_TRUE(w.BoxTexts().empty()) << c.program;
  }
}

// An installation is made on C:, yet InstallDir stays empty, which shows the disk-set checks come
// before the drive probe. With DISK2.BIN and DISK3.BIN both missing, only DISK2.BIN's box appears:
// the first fault ends the checks.
TEST(Initialize, DiskSetFaultsShowOneBoxAndEndBeforeAnyStep) {
  const diskset::StreamImage disk1 = testing::SampleDiskSet().Image(1);
  const diskset::StreamImage disk2 = testing::SampleDiskSet().Image(2);
  const diskset::StreamImage disk3 = testing::SampleDiskSet().Image(3);
  const diskset::StreamImage no_marker = diskset::StreamImage::Raw(std::string(70000, 'x'));
  const diskset::StreamImage other_version = diskset::StreamImage::Volume("5.1");
  struct Case {
    const char* what;
    // std::nullopt leaves that file unwritten.
    std::optional<diskset::StreamImage> d1, d2, d3;
    const char* box;
  } cases[] = {
      {"DISK1.EXE missing", std::nullopt, disk2, disk3, "File E:\\WIZ\\DISK1.EXE not found."},
      {"DISK1.EXE without marker", no_marker, disk2, disk3, "File E:\\WIZ\\DISK1.EXE is invalid."},
      {"DISK2.BIN missing", disk1, std::nullopt, disk3, "File E:\\WIZ\\DISK2.BIN not found."},
      {"DISK2.BIN and DISK3.BIN missing", disk1, std::nullopt, std::nullopt,
       "File E:\\WIZ\\DISK2.BIN not found."},
      {"DISK3.BIN missing", disk1, disk2, std::nullopt, "File E:\\WIZ\\DISK3.BIN not found."},
      {"DISK2.BIN of another version", disk1, other_version, disk3,
       "File E:\\WIZ\\DISK2.BIN is invalid."},
      {"DISK3.BIN of another version", disk1, disk2, other_version,
       "File E:\\WIZ\\DISK3.BIN is invalid."},
      {"DISK2.BIN shorter than a header", disk1, diskset::StreamImage::Raw("short"), disk3,
       "File E:\\WIZ\\DISK2.BIN is invalid."},
  };
  for (const auto& c : cases) {
    WizardHarness w;
    w.MakeInstallation("C:\\TABRIVAN");
    w.WriteDiskSet(c.d1, c.d2, c.d3);
    w.Start();
    SCOPED_TRACE(c.what);
    EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_TRUE(w.Ended());
    EXPECT_EQ(w.Text(), "");    // no step shown
    EXPECT_EQ(InstallDir, "");  // no drive probed
    // Neither the radio buttons nor the action list were set up, since no step was ever reached.
    EXPECT_TRUE(w.form().RadioButton1->visible() == false);
    EXPECT_EQ(w.form().CheckListBox1->count(), 0);  // no action list
  }
}

// An empty program path is what the file services give for a folder with no usable name; the box
// must say so rather than report a disk-set file as not found.
TEST(Initialize, AProgramFolderWithoutAUsableNameSaysSoInsteadOfNotFound) {
  WizardHarness w;
  w.WriteDiskSet(w.disk_set().Image(1), w.disk_set().Image(2), w.disk_set().Image(3));
  w.faults().SetProgramPath("");  // what the file services give for such a folder
  w.Start();
  ASSERT_EQ(w.BoxTexts().size(), 1u);
  // rfind at position 0 succeeds only at the start, so this checks that the box text begins with
  // the phrase.
  EXPECT_EQ(w.BoxTexts()[0].rfind("Setup cannot open the folder it was started from", 0), 0u)
      << w.BoxTexts()[0];
  EXPECT_EQ(w.BoxTexts()[0].find("not found"), std::string::npos);
  EXPECT_TRUE(w.Ended());
  EXPECT_EQ(w.Text(), "");  // no step shown
  EXPECT_EQ(InstallDir, "");
}

// A volume with no files but the right version is a complete DISK2.BIN: start-up shows no box and
// reaches step 0.
TEST(Initialize, ADisk2OfTheRightVersionOnlyThirtyOneBytesLongIsValid) {
  WizardHarness w;
  w.WriteDiskSet(w.disk_set().Image(1), diskset::StreamImage::Volume("5.0"), w.disk_set().Image(3));
  w.Start();
  EXPECT_TRUE(w.BoxTexts().empty());
  EXPECT_EQ(CurrentStep, 0);
}

// An installation is a folder holding both marker files. C: is probed before D:, so with both
// present C: wins. Finding one sets FullMode and starts at step 2; otherwise step 0. Either way
// the action list has two items, with only the one matching the mode checked.
TEST(DetectInstallation, ProbesCThenD) {
  struct Case {
    const char* what;
    std::vector<std::string> installs;  // folders with both marker files
    std::vector<std::pair<std::string, std::string>> other_files;
    const char* install_dir;
    int first_step;
  } cases[] = {
      {"none", {}, {}, "", 0},
      {"C only", {"C:\\TABRIVAN"}, {}, "C:\\TABRIVAN\\", 2},
      {"D only", {"D:\\TABRIVAN"}, {}, "D:\\TABRIVAN\\", 2},
      {"both", {"C:\\TABRIVAN", "D:\\TABRIVAN"}, {}, "C:\\TABRIVAN\\", 2},
      {"C without QORM3.EXE", {}, {{"C:\\TABRIVAN\\SCORE.OVR", "x"}}, "", 0},
      {"a file named C:\\TABRIVAN", {}, {{"C:\\TABRIVAN", "x"}}, "", 0},
      {"lower-case names on the host",
       {},
       {{"C:\\tabrivan\\score.ovr", "x"}, {"C:\\tabrivan\\qorm3.exe", "x"}},
       "C:\\TABRIVAN\\",
       2},
  };
  // Lower-case host names still count, and InstallDir is spelled in upper case with a trailing
  // backslash; a plain file named C:\TABRIVAN, or a folder lacking QORM3.EXE, is no installation.
  for (const auto& c : cases) {
    WizardHarness w;
    for (const auto& folder : c.installs) w.MakeInstallation(folder);
    for (const auto& [path, bytes] : c.other_files) w.drives().WriteFile(path, bytes);
    w.Start();
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InstallDir, c.install_dir);
    EXPECT_EQ(FullMode, c.first_step == 2);
    EXPECT_EQ(CurrentStep, c.first_step);
    EXPECT_TRUE(w.form().RadioButton1->checked());
    EXPECT_FALSE(w.form().RadioButton2->checked());
    ASSERT_EQ(w.form().CheckListBox1->count(), 2);
    EXPECT_EQ(w.form().CheckListBox1->checked(kInstallAction), FullMode);
    EXPECT_EQ(w.form().CheckListBox1->checked(kDisksAction), !FullMode);
  }
}

// The probe changes folders on D: while checking it, so it must restore both the current drive's
// folder and D:'s own current folder.
TEST(DetectInstallation, LeavesTheCurrentFoldersAsTheyWere) {
  WizardHarness w;
  w.drives().MakeDir("C:\\WORK");
  w.drives().MakeDir("D:\\TABRIVAN");  // D: is entered by the folder check
  w.drives().MakeDir("D:\\OTHER");
  platform::FileSystem& fs = platform::Files();
  // D: is set first, so C: ends up as the current drive and D: keeps D:\OTHER as its own current
  // folder.
  ASSERT_TRUE(fs.SetCurrentDir("D:\\OTHER"));
  ASSERT_TRUE(fs.SetCurrentDir("C:\\WORK"));
  w.Start();
  EXPECT_EQ(InstallDir, "");
  EXPECT_EQ(fs.GetCurrentDir(), "C:\\WORK");
  EXPECT_EQ(fs.GetDriveDir('D'), "D:\\OTHER");
}

// A missing drive D: and an empty drive C: both count as no installation, and no box is shown.
TEST(DetectInstallation, AMissingDriveDHoldsNoInstallation) {
  WizardHarness w;
  w.drives().RemoveDrive('D');
  w.faults().RemoveMedium('C');
  w.Start();
  EXPECT_EQ(InstallDir, "");
  EXPECT_EQ(CurrentStep, 0);
  EXPECT_TRUE(w.BoxTexts().empty());
}

// A later activation must not run Initialize again: the wizard stays on step 3 with the action
// list shown.
TEST(Initialize, RunsOnceOnly) {
  WizardHarness w;
  w.MakeInstallation("C:\\TABRIVAN");
  w.Start();
  ASSERT_EQ(CurrentStep, 2);
  ASSERT_TRUE(w.Next());
  ASSERT_EQ(CurrentStep, 3);
  w.form().Activate();  // a later activation: a box closed, a return from another program
  EXPECT_EQ(CurrentStep, 3);
  EXPECT_TRUE(w.form().CheckListBox1->visible());
}

}  // namespace
}  // namespace wizard

namespace wizard {
namespace {

// SCORE.OVR is on disk 2 and QORM3.EXE on disk 3, so closing the window while SCORE.OVR is being
// copied stops the extraction before QORM3.EXE.
TEST(InstForm, ClosingTheWindowDuringAnExtractionCancelsIt) {
  testing::WizardHarness w;
  w.MakeInstallation("C:\\TABRIVAN");
  w.Start();
  ASSERT_TRUE(w.Next());  // step 3, the install action checked
  ASSERT_TRUE(w.Next());  // step 8
  // The hook closes the main form once Label1 reads "Copying SCORE.OVR", which is in the middle of
  // the extraction.
  platform::headless::SetPumpHook([] {
    if (InstForm->Label1->caption() == "Copying SCORE.OVR") platform::headless::CloseMainForm();
  });
  ASSERT_TRUE(w.Next());  // step 9
  EXPECT_TRUE(diskset::CancelRequested);
  EXPECT_TRUE(w.Ended());
  EXPECT_EQ(platform::App().exit_code(), platform::kExitCancelled);
  // No SCORE.OVR remains in the installation folder, while QORM3.EXE keeps the old installation's
  // bytes.
  EXPECT_FALSE(w.drives().ReadFile("C:\\TABRIVAN\\SCORE.OVR").has_value());
  EXPECT_EQ(w.drives().ReadFile("C:\\TABRIVAN\\QORM3.EXE"), "old program");  // not reached
  EXPECT_TRUE(w.BoxTexts().empty());
}

}  // namespace
}  // namespace wizard
