// The floppy writer: the checks before a floppy is written, the clearing walk, the layouts of
// full and update floppies, the failed-copy report, and the passes over the three floppies as
// the step machine drives them. Drive A: is a temporary folder; the fault-injecting file
// service takes the diskette out, sets its size, write-protects it and breaks single calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diskset/dos_date.h"
#include "diskset/state.h"
#include "diskset/writer.h"
#include "platform/files/file_system.h"
#include "platform/testing/file_date.h"
#include "platform/widgets/ui_headless.h"
#include "wizard/wizard_test_support.h"

namespace wizard {
namespace {

using platform::headless::BoxReply;
using platform::headless::Via;
using platform::testing::FileDateOf;
using platform::testing::Op;
using testing::WizardHarness;

// These box texts repeat the writer's own, which it keeps in its unnamed namespace. A change of
// wording there has to be made here too, or every log comparison below fails.
constexpr char kNoDiskette[] = "Floppy drive A: does not have a diskette.";
constexpr char kWrongDensity[] =
    "Floppy drive A: is the wrong density.\rA 3-1/2\" 1.4Meg disk is required.";
constexpr char kNotEmpty[] =
    "Floppy drive A: is not empty.  Do you want to\rdelete ALL files from diskette and continue?";
// Floppy 1's request also states how many diskettes are needed, so it differs from AskForDisk(1);
// RequestText picks between the two.
constexpr char kFirstDiskText[] =
    "3 empty diskettes are required.\r\rInsert empty floppy disk 1 and click on Next to continue.";
// The local marker that full mode copies onto each floppy. The writer builds it as InstallDir +
// "DISK", and GoToStep4 makes the installation in this folder.
constexpr char kInstallMarker[] = "C:\\TABRIVAN\\DISK";

// The request shown for floppies 2 and 3; for example, AskForDisk(2) is what the screen shows once
// floppy 1 is written.
std::string AskForDisk(int n) {
  return "Insert empty floppy disk " + std::to_string(n) + " and click on Next to continue.";
}

// The text on screen while floppy n is asked for.
std::string RequestText(int n) { return n == 1 ? kFirstDiskText : AskForDisk(n); }

// The marker file's bytes for the sample set's version "5.0".
const std::string kSampleMarker("5.0\0", 4);

// kFullBoth leaves the install action checked as well, so after floppy 3 the wizard offers Next to
// step 8 instead of Finish.
enum class Mode { kUpdate, kFullDisksOnly, kFullBoth };

// Names a mode for SCOPED_TRACE, so a failing case says which way into step 4 it took.
const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kUpdate:
      return "update";
    case Mode::kFullDisksOnly:
      return "full, disks only";
    case Mode::kFullBoth:
      return "full, disks and install";
  }
  // The switch has no default, so this return covers a value outside the enum and gives every path
  // a result.
  return "?";
}

// Starts the wizard and clicks through to step 4, which asks for floppy 1. Full mode starts
// from an older installation in C:\TABRIVAN\ (so the marker file is kInstallMarker) and checks
// the disks action on step 3; kFullDisksOnly also unchecks the install action.
void GoToStep4(WizardHarness& w, Mode mode) {
  // The installation is made before Start. In full mode the first Next then goes 2 -> 3, while
  // update mode starts at step 0 and goes 0 -> 2 -> 4.
  if (mode != Mode::kUpdate) w.MakeInstallation("C:\\TABRIVAN");
  w.Start();
  if (mode == Mode::kUpdate) {
    ASSERT_TRUE(w.Next());  // 0 -> 2
    ASSERT_TRUE(w.Next());  // 2 -> 4
  } else {
    ASSERT_TRUE(w.Next());  // 2 -> 3
    // Checking the disks action on step 3 is what makes the next Next go to the floppy request.
    platform::CheckListBox& list = *w.form().CheckListBox1;
    ASSERT_TRUE(platform::headless::ToggleCheck(list, kDisksAction, Via::kMouse));
    if (mode == Mode::kFullDisksOnly) {
      ASSERT_TRUE(platform::headless::ToggleCheck(list, kInstallAction, Via::kMouse));
    }
    ASSERT_TRUE(w.Next());  // 3 -> 4
  }
  // Step 4 asks for floppy 1; while floppy n is written the step is n + 4, and a refusal puts it
  // back to n + 3.
  ASSERT_EQ(CurrentStep, 4);
}

// Every file and folder below A:\ by Windows path relative to the root, folders ending in a
// backslash (and mapped to ""), files to their bytes. Empty when drive A: has no folder.
std::map<std::string, std::string> FloppyContents(WizardHarness& w) {
  namespace fs = std::filesystem;
  // The keys sort by byte, so a folder key "SUB\" comes before its own entries, such as "SUB\F3".
  std::map<std::string, std::string> contents;
  // This is empty when drive A: has been removed, and then the map stays empty.
  const std::string root = w.drives().DriveFolder('A');
  std::error_code error;
  // The error_code overload makes a missing folder, such as a diskette taken out, give an empty
  // map and not an exception.
  if (root.empty() || !fs::is_directory(root, error)) return contents;
  // With the default options the iterator does not descend through a link to a folder.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // relative() uses the host's separator; the loop below turns it into a backslash so the keys
    // match the Windows paths in the expectations.
    std::string name = fs::relative(item.path(), root).string();
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    if (item.is_directory()) {
      contents[name + "\\"] = "";
    } else {
      // A file that cannot be read shows as "<unreadable>" and fails the comparison, where a bare
      // *optional would be undefined.
      contents[name] = w.drives().ReadFile("A:\\" + name).value_or("<unreadable>");
    }
  }
  return contents;
}

// The names in FloppyContents, in order.
std::vector<std::string> FloppyNames(WizardHarness& w) {
  // The map orders the names by byte, so, for example, "DISK1" < "INSTALL.EXE" < "README.TXT".
  std::vector<std::string> names;
  for (const auto& [name, bytes] : FloppyContents(w)) names.push_back(name);
  return names;
}

// The beeps and boxes so far, in order: "beep", "box: <text>" or "question: <text>".
std::vector<std::string> BeepsAndBoxes() {
  // Each beep and box is recorded by the headless UI; the returned vector keeps their order, so a
  // test checks that the beep comes before its box.
  std::vector<std::string> log;
  for (const auto& entry : platform::headless::Log()) {
    if (entry.kind == platform::headless::LogEntry::Kind::kBeep) {
      log.push_back("beep");
    } else if (entry.buttons == platform::MessageButtons::kYesNo) {
      log.push_back("question: " + entry.text);
    } else {
      log.push_back("box: " + entry.text);
    }
  }
  return log;
}

// Box and Question build log lines in the same form that BeepsAndBoxes produces.
std::string Box(const std::string& text) { return "box: " + text; }
std::string Question(const std::string& text) { return "question: " + text; }

// Whether the host keeps hidden and system bits (they live in extended attributes there).
bool HostKeepsDosAttributes(WizardHarness& w) {
  // A probe file on C: is given the hidden and system bits and read back. If the host drops them,
  // the cases that rely on them are skipped.
  w.drives().WriteFile("C:\\PROBE", "x");
  platform::FileSystem& fs = platform::Files();
  fs.SetAttr("C:\\PROBE", platform::kAttrHidden | platform::kAttrSystem);
  const bool kept = fs.GetAttr("C:\\PROBE") == (platform::kAttrHidden | platform::kAttrSystem);
  // The probe is reset and then removed, so it does not appear in anything a test later lists on
  // C:.
  fs.SetAttr("C:\\PROBE", platform::kAttrArchive);
  fs.DeleteFile("C:\\PROBE");
  return kept;
}

// What the window showed at one run of the pending messages, and how many deletions and
// removals the file service had been asked for by then.
struct Pump {
  // The status line at the moment the messages ran. The two counts are calls made since
  // RecordPumps began, not since the harness started.
  std::string caption;
  int deletions = 0;
  int removals = 0;
  // The defaulted equality lets EXPECT_EQ compare whole vectors of pumps.
  bool operator==(const Pump&) const = default;
};

// gtest prints mismatching pumps with this, as {"caption", deletions, removals}.
std::ostream& operator<<(std::ostream& os, const Pump& p) {
  return os << "{\"" << p.caption << "\", " << p.deletions << ", " << p.removals << "}";
}

// Records every run of the pending messages, from now on, whose status line starts with
// `prefix`, and runs `also` after recording it.
std::shared_ptr<std::vector<Pump>> RecordPumps(WizardHarness& w, const std::string& prefix,
                                               std::function<void(const std::string&)> also = {}) {
  // The vector is shared between the caller and the hook, and the hook keeps filling it after this
  // function returns.
  auto pumps = std::make_shared<std::vector<Pump>>();
  // The baselines are taken now, so the calls made while reaching step 4 are not counted.
  const int deletions = w.faults().Calls(Op::kDeleteFile);
  const int removals = w.faults().Calls(Op::kRemoveDir);
  // The hook holds w by reference, so the harness must outlive every pump the hook sees.
  platform::headless::SetPumpHook([&w, pumps, prefix, also, deletions, removals] {
    const std::string& caption = w.form().Label1->caption();
    // rfind with position 0 tests for a prefix: captions that do not start with `prefix`,
    // including "", are ignored.
    if (caption.rfind(prefix, 0) != 0) return;
    pumps->push_back({caption, w.faults().Calls(Op::kDeleteFile) - deletions,
                      w.faults().Calls(Op::kRemoveDir) - removals});
    // `also` runs inside the pump. The writer has shown its line there but not yet deleted
    // anything, so a test can inspect the drive or click Cancel at that exact point.
    if (also) also(caption);
  });
  return pumps;
}

// ---- The checks before a floppy is written -------------------------------------------------

TEST(WriteDisk, RefusesOrWritesAFloppyByItsDriveSizeAndContents) {
  // kNoMedium keeps drive A: but takes its diskette out; kNoDrive removes the drive itself. The
  // writer gives both the same box.
  enum class Drive { kDiskette, kNoMedium, kNoDrive };
  // kHostSize leaves the size unset, so the host's own figure is used; any other value is forced
  // with SetDiskSize.
  constexpr std::int64_t kHostSize = 0;  // DiskSize as the host reports it
  struct Case {
    const char* what;
    Drive drive;
    std::int64_t size;
    const char* entry;  // the one entry on the floppy: "" none, ending in a backslash a folder
    int attr;
    BoxReply reply;
    // A refusal is always preceded by a beep. nullptr means the floppy is expected to hold exactly
    // its disk-set file.
    const char* refusal;  // the box after the beep; nullptr: no beep, no box, the disk written
  } cases[] = {
      {"no diskette", Drive::kNoMedium, kHostSize, "", 0, BoxReply::kClose, kNoDiskette},
      {"no drive A:", Drive::kNoDrive, kHostSize, "", 0, BoxReply::kClose, kNoDiskette},
      {"1,399,999 bytes", Drive::kDiskette, 1'399'999, "", 0, BoxReply::kClose, kWrongDensity},
      {"720 KB", Drive::kDiskette, 737'280, "", 0, BoxReply::kClose, kWrongDensity},
      {"size unreadable", Drive::kDiskette, -1, "", 0, BoxReply::kClose, kWrongDensity},
      {"1,400,000 bytes", Drive::kDiskette, 1'400'000, "", 0, BoxReply::kClose, nullptr},
      {"1.44 MB", Drive::kDiskette, 1'474'560, "", 0, BoxReply::kClose, nullptr},
      {"an empty floppy", Drive::kDiskette, kHostSize, "", 0, BoxReply::kClose, nullptr},
      {"a hidden file alone, No", Drive::kDiskette, kHostSize, "H.DAT", platform::kAttrHidden,
       BoxReply::kNo, kNotEmpty},
      {"a system file alone, box closed", Drive::kDiskette, kHostSize, "S.SYS",
       platform::kAttrSystem, BoxReply::kClose, kNotEmpty},
      {"an empty folder alone, Esc", Drive::kDiskette, kHostSize, "SUB\\", 0, BoxReply::kEscape,
       kNotEmpty},
  };
  // The density limit is 1,400,000 bytes and the test is "less than": 1,399,999, 737,280 and an
  // unreadable -1 are refused, while 1,400,000 and 1,474,560 pass.
  for (const auto& c : cases) {
    // Every case runs for floppies 1 to 3, because the Back button and the step numbers depend on
    // n.
    for (int n = 1; n <= 3; ++n) {
      WizardHarness w;
      // Without kept hidden or system bits, the file would be an ordinary one and the case would
      // show nothing new, so it is skipped.
      const bool hidden_or_system = (c.attr & (platform::kAttrHidden | platform::kAttrSystem)) != 0;
      if (hidden_or_system && !HostKeepsDosAttributes(w)) {
        std::cout << "skipped, the host keeps no hidden or system bits: " << c.what << "\n";
        continue;
      }
      GoToStep4(w, Mode::kUpdate);
      SCOPED_TRACE(::testing::Message() << c.what << ", floppy " << n);
      // A c.entry ending in a backslash makes a folder; "" leaves just "A:\", and nothing is
      // written.
      const std::string entry = std::string("A:\\") + c.entry;
      if (entry.back() == '\\') {
        w.drives().MakeDir(entry);
      } else if (entry != "A:\\") {
        w.drives().WriteFile(entry, "old contents");
      }
      if (c.attr != 0) {
        ASSERT_TRUE(platform::Files().SetAttr(entry, c.attr));
      }
      if (c.drive == Drive::kNoMedium) w.faults().RemoveMedium('A');
      if (c.drive == Drive::kNoDrive) w.drives().RemoveDrive('A');
      if (c.size != kHostSize) w.faults().SetDiskSize('A', c.size);
      // The floppy as it was before the call, used to show that a refusal changes nothing on it.
      const auto before = FloppyContents(w);
      platform::headless::SetDefaultBoxReply(c.reply);
      // Focus is moved to Cancel so that the check on focus returning to Next means something.
      w.form().set_focused_button(w.form().CanBut);  // the user tabbed away from Next
      // This is what the step machine sets before calling WriteDisk(n); a refusal is expected to
      // turn it back to n + 3.
      CurrentStep = n + 4;

      const bool result = WriteDisk(n);

      const bool written = c.refusal == nullptr;
      std::vector<std::string> log;
      if (!written) {
        // The not-empty box is a Yes/No question; the other refusals are plain boxes.
        log = {"beep", std::string(c.refusal) == kNotEmpty ? Question(c.refusal) : Box(c.refusal)};
      }
      EXPECT_EQ(result, written);
      EXPECT_EQ(BeepsAndBoxes(), log);
      EXPECT_EQ(CurrentStep, written ? n + 4 : n + 3);
      EXPECT_EQ(DiskDone[n], written);
      // RestoreNavButtons shows Back only before the last floppy, which is why floppy 3 ends with
      // it hidden.
      EXPECT_EQ(w.form().BackBut->visible(), n < 3);
      EXPECT_TRUE(w.form().NextBut->visible());
      EXPECT_EQ(w.form().focused_button(), w.form().NextBut);
      if (written) {
        // An update floppy 1 carries DISK1.EXE under the name INSTALL.EXE; floppies 2 and 3 keep
        // the set file's name.
        const std::string name = n == 1 ? "INSTALL.EXE" : diskset::DiskSetFileName(n);
        const auto source = w.drives().ReadFile(testing::kSourceDir + diskset::DiskSetFileName(n));
        EXPECT_EQ(FloppyContents(w), (std::map<std::string, std::string>{{name, *source}}));
      } else {
        // No, Esc and a closed box all end before the clearing walk, so the old entry is still
        // there.
        EXPECT_EQ(FloppyContents(w), before);
        // CurrentStep was set directly, without redrawing, so the screen still shows step 4's text
        // whatever n is.
        EXPECT_EQ(w.Text(), kFirstDiskText);  // the screen's request stays
      }
    }
  }
}

// DiskDone[n] short-cuts WriteDisk before any look at the drive. The medium is taken out so that
// any check would fail visibly.
TEST(WriteDisk, AFloppyAlreadyWrittenInThisPassIsNotLookedAt) {
  for (int n = 1; n <= 3; ++n) {
    WizardHarness w;
    GoToStep4(w, Mode::kUpdate);
    SCOPED_TRACE(::testing::Message() << "floppy " << n);
    w.faults().RemoveMedium('A');
    DiskDone[n] = true;
    w.form().set_focused_button(w.form().CanBut);
    CurrentStep = n + 4;

    EXPECT_TRUE(WriteDisk(n));
    EXPECT_EQ(CurrentStep, n + 3);
    EXPECT_TRUE(BeepsAndBoxes().empty());
    EXPECT_TRUE(w.form().NextBut->visible());
    EXPECT_EQ(w.form().focused_button(), w.form().NextBut);
    // No injected fault fired, so the missing diskette was never reached.
    EXPECT_EQ(w.faults().injected(), std::vector<std::string>{});  // drive A: never asked
  }
}

// ---- The clearing walk ---------------------------------------------------------------------

TEST(ClearingWalk, YesDeletesDepthFirstShowingEachPathBeforeItGoes) {
  // A trace of the first case: F1 is deleted, and the root is listed again to find SUB. Listing
  // SUB gives DEEP before F2, so DEEP is emptied and removed, then SUB is listed again for F2, and
  // SUB is removed. The root is listed three times: before the walk, after F1, and after SUB.
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<Pump> pumps;  // the "Deleting " lines, with deletions and removals made before
    std::map<std::string, int> listings;
  } cases[] = {
      // The listing is sorted by name, so SUB\DEEP comes before SUB\F2: after DEEP is removed,
      // SUB is listed again and F2 is found there.
      {"F1, SUB\\F2, SUB\\DEEP\\F3",
       {"F1", "SUB\\F2", "SUB\\DEEP\\F3"},
       {{"Deleting file: A:\\F1", 0, 0},
        {"Deleting file: A:\\SUB\\DEEP\\F3", 1, 0},
        {"Deleting folder: A:\\SUB\\DEEP", 2, 0},
        {"Deleting file: A:\\SUB\\F2", 2, 1},
        {"Deleting folder: A:\\SUB", 3, 1}},
       {{"A:\\*.*", 3}, {"A:\\SUB\\*.*", 3}, {"A:\\SUB\\DEEP\\*.*", 2}}},
      // Each folder's file listed before its subfolder.
      {"F1, SUB\\F2, SUB\\ZDEEP\\F3",
       {"F1", "SUB\\F2", "SUB\\ZDEEP\\F3"},
       {{"Deleting file: A:\\F1", 0, 0},
        {"Deleting file: A:\\SUB\\F2", 1, 0},
        {"Deleting file: A:\\SUB\\ZDEEP\\F3", 2, 0},
        {"Deleting folder: A:\\SUB\\ZDEEP", 3, 0},
        {"Deleting folder: A:\\SUB", 3, 1}},
       {{"A:\\*.*", 3}, {"A:\\SUB\\*.*", 3}, {"A:\\SUB\\ZDEEP\\*.*", 2}}},
  };
  for (const auto& c : cases) {
    WizardHarness w;
    GoToStep4(w, Mode::kUpdate);
    SCOPED_TRACE(c.what);
    // Folders are created by writing the files inside them, so SUB and DEEP exist only because of
    // their files.
    for (const auto& f : c.files) w.drives().WriteFile("A:\\" + f, "data of " + f);
    // The line is shown, and the messages run, while its file or folder is still there.
    std::vector<std::string> gone_too_early;
    // The path is cut from the caption after ": " and checked while the pump runs, that is, after
    // the line is shown but before the entry goes.
    const auto pumps = RecordPumps(w, "Deleting ", [&](const std::string& caption) {
      const std::string path = caption.substr(caption.find(": ") + 2);
      if (!std::filesystem::exists(w.drives().HostPath(path))) gone_too_early.push_back(path);
    });
    // The queued Yes answers the not-empty question only; a second question would get the default
    // reply.
    platform::headless::QueueBoxReply(BoxReply::kYes);
    // Step 5 is where the step machine writes floppy 1.
    CurrentStep = 5;

    EXPECT_TRUE(WriteDisk(1));

    EXPECT_EQ(*pumps, c.pumps);
    EXPECT_EQ(gone_too_early, std::vector<std::string>{});
    for (const auto& [pattern, count] : c.listings) {
      EXPECT_EQ(w.faults().Calls(Op::kFindFirst, pattern), count) << pattern;
    }
    EXPECT_EQ(BeepsAndBoxes(), (std::vector<std::string>{"beep", Question(kNotEmpty)}));
    // After clearing, the update floppy 1 holds only its set file, so no leftover of the walk
    // remains.
    EXPECT_EQ(FloppyContents(w), (std::map<std::string, std::string>{
                                     {"INSTALL.EXE", *w.drives().ReadFile("E:\\WIZ\\DISK1.EXE")}}));
  }
}

// Before deletion the walk sets a file's attributes to archive alone, and a folder's to folder
// plus archive. This test shows that read-only, hidden and system bits do not block it.
TEST(ClearingWalk, RemovesReadOnlyHiddenAndSystemFilesAndReadOnlyFolders) {
  WizardHarness w;
  GoToStep4(w, Mode::kFullDisksOnly);
  platform::FileSystem& fs = platform::Files();
  enum Kind { kFile, kFolder };
  const struct {
    const char* path;
    Kind kind;
    int attr;
  } entries[] = {
      {"A:\\RO.TXT", kFile, platform::kAttrReadOnly},
      {"A:\\HID.TXT", kFile, platform::kAttrHidden},
      {"A:\\SYS.TXT", kFile,
       platform::kAttrSystem | platform::kAttrHidden | platform::kAttrReadOnly},
      {"A:\\DIR\\RO.TXT", kFile, platform::kAttrReadOnly},
      {"A:\\RODIR", kFolder, platform::kAttrReadOnly},
      {"A:\\HIDDIR", kFolder, platform::kAttrHidden | platform::kAttrReadOnly},
      // A read-only folder with a file inside, as files copied from a CD-ROM arrive.
      {"A:\\CDROM\\FILE.TXT", kFile, 0},
      {"A:\\CDROM", kFolder, platform::kAttrReadOnly},
  };
  for (const auto& e : entries) {
    if (e.kind == kFile) {
      w.drives().WriteFile(e.path, "x");
    } else {
      w.drives().MakeDir(e.path);
    }
    fs.SetAttr(e.path, e.attr);
    // Only the read-only bit is asserted, because the host may not keep hidden or system bits.
    ASSERT_EQ(fs.GetAttr(e.path) & platform::kAttrReadOnly, e.attr & platform::kAttrReadOnly);
  }
  platform::headless::QueueBoxReply(BoxReply::kYes);
  CurrentStep = 5;

  // As an ordinary user: root passes every permission, and would show nothing.
  const auto outcome = w.drives().RunAsOrdinaryUser([&] {
    EXPECT_TRUE(WriteDisk(1));
    EXPECT_EQ(BeepsAndBoxes(), (std::vector<std::string>{"beep", Question(kNotEmpty)}));
    // A full floppy 1 holds the DISK1 marker and the set's entries for disk 1.
    EXPECT_EQ(FloppyNames(w), (std::vector<std::string>{"DISK1", "INSTALL.EXE", "README.TXT"}));
    // The lambda reports failures made inside it, so that the outcome below can say kPassed only
    // when none happened.
    return !::testing::Test::HasFailure();
  });
  // With no ordinary user on the host, the permission check cannot be shown, and the test is
  // skipped.
  if (outcome == platform::testing::TempDrives::AsUser::kNoUser) {
    GTEST_SKIP() << "no ordinary user to run as";
  }
  EXPECT_EQ(outcome, platform::testing::TempDrives::AsUser::kPassed)
      << "as an ordinary user, see above";
}

// Links on the floppy are deleted as themselves: the walk never goes through one, and what
// they lead to (here on C:) keeps its files, its bytes and its attributes.
TEST(ClearingWalk, DeletesLinksAsThemselvesAndNeverWhatTheyLeadTo) {
  WizardHarness w;
  GoToStep4(w, Mode::kFullDisksOnly);
  platform::FileSystem& fs = platform::Files();
  w.drives().WriteFile("C:\\OUTSIDE\\KEEP.TXT", "keep");
  w.drives().WriteFile("C:\\OUTSIDE\\SUB\\INNER.TXT", "inner");
  w.drives().WriteFile("C:\\PROTECTED.TXT", "protected");
  // What the host reports is kept, because hidden may not survive. The later check compares
  // against this value, not against what was set.
  const int protected_attr = platform::kAttrReadOnly | platform::kAttrHidden;
  ASSERT_TRUE(fs.SetAttr("C:\\PROTECTED.TXT", protected_attr));
  const int protected_reported = fs.GetAttr("C:\\PROTECTED.TXT");
  const struct {
    const char* link;
    const char* target;
  } kLinks[] = {
      {"A:\\LINK", "C:\\OUTSIDE"},            // a folder outside A:
      {"A:\\DIR\\DEEP", "C:\\OUTSIDE\\SUB"},  // one met inside a folder of the floppy
      {"A:\\FILE.LNK", "C:\\PROTECTED.TXT"},  // a read-only, hidden file outside
      {"A:\\DANGLING", "C:\\NOWHERE.TXT"},    // leading nowhere
  };
  for (const auto& l : kLinks) {
    // The link is made to the host path, so it leads out of the temporary A: folder into the one
    // for C:.
    if (!w.drives().MakeLink(l.link, w.drives().HostPath(l.target))) {
      GTEST_SKIP() << "this host cannot make links";
    }
  }
  // DIR holds both a link and a plain file, and must be removed once both are gone.
  w.drives().WriteFile("A:\\DIR\\PLAIN.TXT", "plain");
  platform::headless::QueueBoxReply(BoxReply::kYes);
  CurrentStep = 5;

  EXPECT_TRUE(WriteDisk(1));

  EXPECT_EQ(BeepsAndBoxes(), (std::vector<std::string>{"beep", Question(kNotEmpty)}));
  EXPECT_EQ(FloppyNames(w), (std::vector<std::string>{"DISK1", "INSTALL.EXE", "README.TXT"}));
  // What the links led to is untouched: files, bytes and attributes.
  EXPECT_EQ(w.drives().ReadFile("C:\\OUTSIDE\\KEEP.TXT"), "keep");
  EXPECT_EQ(w.drives().ReadFile("C:\\OUTSIDE\\SUB\\INNER.TXT"), "inner");
  EXPECT_EQ(w.drives().ReadFile("C:\\PROTECTED.TXT"), "protected");
  EXPECT_EQ(fs.GetAttr("C:\\PROTECTED.TXT"), protected_reported);
  // The dangling link's target still does not exist, so deleting the link created nothing.
  EXPECT_EQ(w.drives().ReadFile("C:\\NOWHERE.TXT"), std::nullopt);
}

// The walk stops at the first failure, and whatever it had deleted before stays deleted.
TEST(ClearingWalk, AnEntryThatCannotGoIsReportedAndTheFloppyKeepsWhatWasDeleted) {
  struct Case {
    const char* what;
    std::function<void(WizardHarness&)> arrange;
    std::string box;
    std::string status;
    std::vector<std::string> left;
  } cases[] = {
      {"the second file cannot be deleted",
       [](WizardHarness& w) { w.faults().FailNth(Op::kDeleteFile, 2, "A:"); },
       "Cannot delete A:\\F2",
       "Deleting file: A:\\F2",
       {"F2", "SUB\\", "SUB\\F3"}},
      {"a folder cannot be removed",
       [](WizardHarness& w) { w.faults().FailNth(Op::kRemoveDir, 1, "A:"); },
       "Cannot delete directory A:\\SUB",
       "Deleting folder: A:\\SUB",
       {"SUB\\"}},
      {"a write-protected floppy",
       [](WizardHarness& w) { w.faults().WriteProtect('A'); },
       "Cannot delete A:\\F1",
       "Deleting file: A:\\F1",
       {"F1", "F2", "SUB\\", "SUB\\F3"}},
  };
  for (const auto& c : cases) {
    for (int n = 1; n <= 3; ++n) {
      WizardHarness w;
      GoToStep4(w, Mode::kUpdate);
      SCOPED_TRACE(::testing::Message() << c.what << ", floppy " << n);
      // Files F1, F2 and SUB\F3 are placed so that the walk deletes F1, F2 and F3 before it has to
      // remove SUB.
      for (const char* f : {"A:\\F1", "A:\\F2", "A:\\SUB\\F3"}) w.drives().WriteFile(f, f);
      c.arrange(w);
      platform::headless::QueueBoxReply(BoxReply::kYes);
      CurrentStep = n + 4;

      EXPECT_FALSE(WriteDisk(n));

      EXPECT_EQ(BeepsAndBoxes(),
                (std::vector<std::string>{"beep", Question(kNotEmpty), Box(c.box)}));
      // The status line is cleared only after a successful step, so the failing path stays on
      // screen.
      EXPECT_EQ(w.Text(), c.status);
      // Every failure goes through GiveUp, which puts back the request for the same floppy.
      EXPECT_EQ(CurrentStep, n + 3);
      EXPECT_FALSE(DiskDone[n]);
      // GiveUp also restores the buttons the writer hid, with Back again only for n < 3.
      EXPECT_EQ(w.form().BackBut->visible(), n < 3);
      EXPECT_TRUE(w.form().NextBut->visible());
      EXPECT_EQ(w.form().focused_button(), w.form().NextBut);
      EXPECT_EQ(FloppyNames(w), c.left);
    }
  }
}

// ClearFloppy checks the flag only at the top of its loop, before it handles the next entry, so
// the deletion under way at Cancel still happens.
TEST(ClearingWalk, CancelStopsTheWalkAndLeavesTheButtonsHidden) {
  struct Case {
    const char* cancel_at;  // the status line during which Cancel is clicked
    std::vector<std::string> left;
  } cases[] = {
      {"Deleting file: A:\\F1", {"F2", "SUB\\", "SUB\\F3", "Z9"}},
      // Emptied by that deletion, SUB is removed before the flag is looked at again.
      {"Deleting file: A:\\SUB\\F3", {"Z9"}},
      // The walk lists the root once more and finds it empty: it is complete, and the disk
      // is still not written.
      {"Deleting file: A:\\Z9", {}},
  };
  for (const auto& c : cases) {
    WizardHarness w;
    GoToStep4(w, Mode::kFullDisksOnly);
    SCOPED_TRACE(c.cancel_at);
    for (const char* f : {"A:\\F1", "A:\\F2", "A:\\SUB\\F3", "A:\\Z9"}) w.drives().WriteFile(f, f);
    RecordPumps(w, "Deleting ", [&](const std::string& caption) {
      if (caption == c.cancel_at) {
        EXPECT_TRUE(w.Cancel());
      }
    });
    platform::headless::QueueBoxReply(BoxReply::kYes);
    // Step 6 is where floppy 2 is written.
    CurrentStep = 6;

    EXPECT_FALSE(WriteDisk(2));

    EXPECT_TRUE(diskset::CancelRequested);
    EXPECT_TRUE(w.Ended());
    EXPECT_EQ(platform::App().exit_code(), platform::kExitCancelled);
    // A cancel returns without GiveUp, so the step, the flag and the hidden buttons all stay as
    // they were.
    EXPECT_EQ(CurrentStep, 6);
    EXPECT_FALSE(DiskDone[2]);
    // The cancel came during a pump; the deletion after it succeeded, and that success cleared the
    // line.
    EXPECT_EQ(w.Text(), "");  // cleared after the last deletion that succeeded
    EXPECT_FALSE(w.form().BackBut->visible());
    EXPECT_FALSE(w.form().NextBut->visible());
    EXPECT_EQ(FloppyNames(w), c.left);
  }
}

// ---- What is written -----------------------------------------------------------------------

TEST(FloppyLayout, FullDisk2IsTheMarkerThenEveryEntryWithItsDate) {
  WizardHarness w;
  // Dates go through EncodeDosDate, so each expected date is in the packed DOS form that
  // FileDateOf reads back.
  const std::int32_t date1 = diskset::EncodeDosDate({1999, 12, 31, 23, 58, 4});
  const std::int32_t date2 = diskset::EncodeDosDate({2003, 2, 1, 8, 30, 10});
  const std::string big(9000, 'b');  // three chunks
  diskset::StreamImage disk2 = diskset::StreamImage::Volume(testing::kVersion);
  // NONE.DAT is added without a date and is expected to get kDefaultEntryDate; it is also empty.
  disk2.Add("SCORE.OVR", big, date1).Add("PLAYERS.DAT", "players", date2).Add("NONE.DAT", "");
  // Only disk 2's file is replaced; files 1 and 3 stay the sample set's.
  w.WriteDiskSet(w.disk_set().Image(1), disk2, w.disk_set().Image(3));
  platform::FileSystem& fs = platform::Files();
  const int set_attr = platform::kAttrReadOnly | platform::kAttrArchive;
  // The set file's attributes are made distinctive, so the check on each entry shows they came
  // from it.
  ASSERT_TRUE(fs.SetAttr("E:\\WIZ\\DISK2.BIN", set_attr));
  GoToStep4(w, Mode::kFullDisksOnly);
  // The first Next writes floppy 1; AddDrive then gives a fresh empty A: for floppy 2.
  ASSERT_TRUE(w.Next());  // floppy 1
  w.drives().AddDrive('A');
  // Which files are on the floppy when each entry's status line first shows.
  std::vector<std::pair<std::string, std::vector<std::string>>> seen;
  platform::headless::SetPumpHook([&] {
    const std::string caption = w.form().Label1->caption();
    // A caption is recorded only the first time it shows, although the pump may run several times
    // while it is on screen.
    if (caption.rfind("Copying ", 0) != 0 || (!seen.empty() && seen.back().first == caption)) {
      return;
    }
    seen.emplace_back(caption, FloppyNames(w));
  });

  ASSERT_TRUE(w.Next());  // floppy 2

  EXPECT_EQ(CurrentStep, 6);
  EXPECT_TRUE(BeepsAndBoxes().empty());
  const std::vector<std::pair<std::string, std::vector<std::string>>> order = {
      {"Copying SCORE.OVR", {"DISK2"}},
      {"Copying PLAYERS.DAT", {"DISK2", "SCORE.OVR"}},
      {"Copying NONE.DAT", {"DISK2", "PLAYERS.DAT", "SCORE.OVR"}},
  };
  // Each entry's line shows after the previous entry is complete, and the marker DISK2 is already
  // on the floppy before the first entry.
  EXPECT_EQ(seen, order);
  EXPECT_EQ(FloppyContents(w), (std::map<std::string, std::string>{{"DISK2", kSampleMarker},
                                                                   {"SCORE.OVR", big},
                                                                   {"PLAYERS.DAT", "players"},
                                                                   {"NONE.DAT", ""}}));
  // The floppy's marker takes the date and attributes of the local marker.
  EXPECT_EQ(FileDateOf("A:\\DISK2"), FileDateOf(kInstallMarker));
  EXPECT_EQ(fs.GetAttr("A:\\DISK2"), fs.GetAttr(kInstallMarker));
  const struct {
    const char* path;
    std::int32_t date;
  } entries[] = {{"A:\\SCORE.OVR", date1},
                 {"A:\\PLAYERS.DAT", date2},
                 {"A:\\NONE.DAT", diskset::kDefaultEntryDate}};
  for (const auto& e : entries) {
    EXPECT_EQ(FileDateOf(e.path), e.date) << e.path;
    // Every entry, including the empty one, takes the attributes of the set file.
    EXPECT_EQ(fs.GetAttr(e.path), set_attr) << e.path;
  }
}

TEST(FloppyLayout, UpdateDiskIsItsDiskSetFileWithTheCopyingLine) {
  struct Case {
    int n;
    const char* floppy_name;
    const char* source_name;
  } cases[] = {
      {1, "INSTALL.EXE", "DISK1.EXE"},
      {2, "DISK2.BIN", "DISK2.BIN"},
      {3, "DISK3.BIN", "DISK3.BIN"},
  };
  for (const auto& c : cases) {
    WizardHarness w;
    SCOPED_TRACE(c.floppy_name);
    const std::string source = std::string(testing::kSourceDir) + c.source_name;
    const std::string dest = std::string("A:\\") + c.floppy_name;
    platform::FileSystem& fs = platform::Files();
    const int source_attr = platform::kAttrReadOnly | platform::kAttrArchive;
    // The source is made read-only, which shows that its attributes are copied onto the floppy
    // file.
    ASSERT_TRUE(fs.SetAttr(source, source_attr));
    GoToStep4(w, Mode::kUpdate);
    // Each status line once, with whether the floppy's file had been created by then.
    std::vector<std::pair<std::string, int>> lines;
    platform::headless::SetPumpHook([&] {
      const std::string caption = w.form().Label1->caption();
      if (lines.empty() || lines.back().first != caption) {
        // The count of creates of the floppy file at each caption change shows the line appears
        // before the file exists.
        lines.emplace_back(caption, w.faults().Calls(Op::kCreate, dest));
      }
    });
    CurrentStep = c.n + 4;

    ASSERT_TRUE(WriteDisk(c.n));

    // "Copying X" shows before the floppy file is created, and the line is cleared to "" once the
    // copy is done.
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, int>>{
                         {std::string("Copying ") + c.floppy_name, 0}, {"", 1}}));
    EXPECT_EQ(w.Text(), "");
    EXPECT_EQ(FloppyContents(w),
              (std::map<std::string, std::string>{{c.floppy_name, *w.drives().ReadFile(source)}}));
    // The date and attributes are copied from the set file as well as its bytes.
    EXPECT_EQ(FileDateOf(dest), FileDateOf(source));
    EXPECT_EQ(fs.GetAttr(dest), source_attr);
  }
}

// Each failed copy is followed by a box, or by nothing for Cancel. Then the program ends, yet
// WriteDisk still returns true and marks the disk done.
TEST(FloppyLayout, ACopyThatFailsIsReportedOnceAndTheProgramEnds) {
  struct Case {
    const char* what;
    Mode mode;
    int n;
    std::function<void(WizardHarness&)> arrange;
    std::vector<std::string> log;
    std::map<std::string, std::string> left;
  } cases[] = {
      {"write-protected empty floppy, update disk 1",
       Mode::kUpdate,
       1,
       [](WizardHarness& w) { w.faults().WriteProtect('A'); },
       {Box("Cannot create A:\\INSTALL.EXE.")},
       {}},
      {"write-protected empty floppy, full disk 3",
       Mode::kFullDisksOnly,
       3,
       [](WizardHarness& w) { w.faults().WriteProtect('A'); },
       {Box("Cannot create A:\\DISK3.")},
       {}},
      {"a write fails inside an entry, full disk 2",
       Mode::kFullDisksOnly,
       2,
       [](WizardHarness& w) { w.faults().FailNth(Op::kWrite, 2, "A:\\SCORE.OVR"); },
       {Box("Cannot write A:\\SCORE.OVR.\rThe disk may be full or write-protected.")},
       {{"DISK2", kSampleMarker}}},
      {"the floppy fills up inside the file, update disk 1",
       Mode::kUpdate,
       1,
       [](WizardHarness& w) { w.faults().ShortWriteNth(3, 100, "A:\\INSTALL.EXE"); },
       {Box("Cannot write A:\\INSTALL.EXE.\rThe disk may be full or write-protected.")},
       {}},
      {"the disk-set file cannot be opened, update disk 2",
       Mode::kUpdate,
       2,
       [](WizardHarness& w) { w.faults().FailAll(Op::kOpenRead, "E:\\WIZ\\DISK2.BIN"); },
       {Box("Cannot read E:\\WIZ\\DISK2.BIN.")},
       {}},
      {"a read fails inside an entry, full disk 3",
       Mode::kFullDisksOnly,
       3,
       [](WizardHarness& w) {
         // Armed once QORM3.EXE is under way: its second chunk cannot be read.
         platform::headless::SetPumpHook([&w, armed = false]() mutable {
           // The flag makes FailNth arm only once, because the pump runs many times while this
           // line stays on screen.
           if (!armed && w.Text() == "Copying QORM3.EXE") {
             armed = true;
             w.faults().FailNth(Op::kRead, 2, "E:\\WIZ\\DISK3.BIN");
           }
         });
       },
       {Box("Cannot read E:\\WIZ\\DISK3.BIN.")},
       {{"DISK3", kSampleMarker}}},
      // Cancel is the user's own stop: no box, and the file under way goes too.
      {"Cancel inside an entry, full disk 2",
       Mode::kFullDisksOnly,
       2,
       [](WizardHarness& w) {
         platform::headless::SetPumpHook([&w] {
           // The guard clicks Cancel only once; the write count stays at 2 across later pumps.
           if (!diskset::CancelRequested && w.faults().Calls(Op::kWrite, "A:\\SCORE.OVR") == 2) {
             w.Cancel();
           }
         });
       },
       {},
       {{"DISK2", kSampleMarker}}},
  };
  for (const auto& c : cases) {
    WizardHarness w;
    SCOPED_TRACE(c.what);
    GoToStep4(w, c.mode);
    c.arrange(w);
    CurrentStep = c.n + 4;

    // WriteDisk goes on after TerminateAfterFault and returns true, so the flag and the step show
    // a write.
    EXPECT_TRUE(WriteDisk(c.n));

    EXPECT_EQ(BeepsAndBoxes(), c.log);
    // Each case, Cancel included, ends with CancelRequested set, whether the user or the failure
    // report set it.
    EXPECT_TRUE(diskset::CancelRequested);
    EXPECT_TRUE(w.Ended());
    EXPECT_TRUE(DiskDone[c.n]);
    EXPECT_EQ(CurrentStep, c.n + 4);
    EXPECT_EQ(w.form().BackBut->visible(), c.n < 3);
    EXPECT_TRUE(w.form().NextBut->visible());
    // A partly written entry is removed, and only the complete earlier files stay: here at most
    // the marker.
    EXPECT_EQ(FloppyContents(w), c.left);
    // After any failure, every file the copy opened is closed again.
    EXPECT_EQ(w.faults().OpenHandles(), 0);
  }
}

// ---- Passes over the three floppies, through the step machine ------------------------------

TEST(FloppyPass, PreparingWritesTheVersionsFirstFourBytesAndClearsTheFlags) {
  // The marker is always four bytes: the version's first four, padded with NULs. So "" gives four
  // NULs and "12.345b" gives "12.3".
  struct Case {
    const char* version;
    std::string marker;
  } cases[] = {
      {"", std::string(4, '\0')},
      {"5.0", kSampleMarker},
      {"ABCD", "ABCD"},
      {"12.345b", "12.3"},
  };
  for (const auto& c : cases) {
    WizardHarness w;
    SCOPED_TRACE(c.version);
    const std::string older = "an older and longer marker";
    // A longer old marker shows that the new one replaces the whole file, not only its first
    // bytes.
    w.drives().WriteFile(kInstallMarker, older);
    // The trailing backslash is needed, because LocalMarkerPath appends "DISK" directly.
    InstallDir = "C:\\TABRIVAN\\";
    diskset::SetVersion = c.version;

    FullMode = false;
    // DiskDone is indexed by floppy number 1 to 3, so element 0 is not a floppy.
    DiskDone = {false, true, true, true};
    PrepareDiskPass();
    EXPECT_EQ(DiskDone, (std::array<bool, 4>{}));
    // In update mode the flags are cleared but the local marker is left as it was.
    EXPECT_EQ(w.drives().ReadFile(kInstallMarker), older);

    FullMode = true;
    DiskDone = {false, true, true, true};
    PrepareDiskPass();
    EXPECT_EQ(DiskDone, (std::array<bool, 4>{}));
    EXPECT_EQ(w.drives().ReadFile(kInstallMarker), c.marker);
  }
}

TEST(FloppyPass, ARetryAfterNoDisketteKeepsTheRequestAndWritesEachFileOnce) {
  for (int n = 1; n <= 3; ++n) {
    WizardHarness w;
    GoToStep4(w, Mode::kFullDisksOnly);
    SCOPED_TRACE(::testing::Message() << "floppy " << n);
    // The floppies before n are written first, each followed by a fresh empty A:.
    for (int before = 1; before < n; ++before) {
      ASSERT_TRUE(w.Next());
      w.drives().AddDrive('A');  // the next empty floppy
    }
    ASSERT_EQ(w.Text(), RequestText(n));
    w.faults().RemoveMedium('A');

    // Next returns true for a handled click even when the write is refused.
    ASSERT_TRUE(w.Next());

    EXPECT_EQ(BeepsAndBoxes(), (std::vector<std::string>{"beep", Box(kNoDiskette)}));
    EXPECT_EQ(CurrentStep, n + 3);
    EXPECT_EQ(w.Text(), RequestText(n));
    EXPECT_EQ(w.form().BackBut->visible(), n < 3);
    EXPECT_TRUE(w.form().NextBut->visible());
    EXPECT_EQ(w.form().focused_button(), w.form().NextBut);

    w.faults().InsertMedium('A');
    ASSERT_TRUE(w.Next());

    EXPECT_EQ(CurrentStep, n + 4);
    EXPECT_TRUE(DiskDone[n]);
    // The retry does not go through step 4 again, so the local marker was made only once.
    EXPECT_EQ(w.faults().Calls(Op::kCreate, kInstallMarker), 1);
    EXPECT_EQ(w.faults().Calls(Op::kDeleteFile, kInstallMarker), 0);
    const std::string marker = "A:\\DISK" + std::to_string(n);
    EXPECT_EQ(w.faults().Calls(Op::kCreate, marker), 1);
    for (const auto& [name, bytes] : w.disk_set().Entries(n)) {
      // The refused try created nothing on the floppy, so each file is created once in all.
      EXPECT_EQ(w.faults().Calls(Op::kCreate, "A:\\" + name), 1) << name;
    }
    // The +1 is the DISKn marker that heads a full floppy.
    EXPECT_EQ(FloppyContents(w).size(), w.disk_set().Entries(n).size() + 1);
  }
}

TEST(FloppyPass, BackFromAFloppyStepAndForwardAgainStartsANewPass) {
  struct Case {
    Mode mode;
    int back_from;  // 5 or 6
    int back_to;
  } cases[] = {
      {Mode::kFullDisksOnly, 5, 3},
      {Mode::kFullDisksOnly, 6, 3},
      {Mode::kUpdate, 6, 2},
  };
  for (const auto& c : cases) {
    WizardHarness w;
    SCOPED_TRACE(::testing::Message() << ModeName(c.mode) << ", Back from " << c.back_from);
    GoToStep4(w, c.mode);
    while (CurrentStep < c.back_from) {
      ASSERT_TRUE(w.Next());
      w.drives().AddDrive('A');  // the next empty floppy
    }
    // The floppy of the step being left was written, so its flag is set before going Back.
    ASSERT_TRUE(DiskDone[c.back_from - 4]);

    ASSERT_TRUE(w.Back());
    EXPECT_EQ(CurrentStep, c.back_to);
    while (CurrentStep < 4) ASSERT_TRUE(w.Next());

    EXPECT_EQ(w.Text(), kFirstDiskText);
    EXPECT_EQ(DiskDone, (std::array<bool, 4>{}));
    const bool full = c.mode != Mode::kUpdate;
    // Full mode: deleted (it is there from the first pass) and created again.
    EXPECT_EQ(w.faults().Calls(Op::kDeleteFile, kInstallMarker), full ? 1 : 0);
    EXPECT_EQ(w.faults().Calls(Op::kCreate, kInstallMarker), full ? 2 : 0);
    // No DISK is made in the current folder, because InstallDir points the marker at the
    // installation.
    EXPECT_EQ(w.faults().Calls(Op::kCreate, w.faults().FullPath("DISK")), 0);

    // Floppy 1 is written again.
    ASSERT_TRUE(w.Next());
    EXPECT_EQ(CurrentStep, 5);
    EXPECT_EQ(w.Text(), AskForDisk(2));
    EXPECT_EQ(BeepsAndBoxes(), std::vector<std::string>{});
    const std::string first = c.mode == Mode::kUpdate ? "A:\\INSTALL.EXE" : "A:\\DISK1";
    // The cleared flags make floppy 1 written again, not skipped as already done.
    EXPECT_EQ(w.faults().Calls(Op::kCreate, first), 2);
  }
}

TEST(FloppyPass, Floppy3LeavesBackHiddenWhateverHappens) {
  struct Case {
    const char* what;
    std::function<void(WizardHarness&)> arrange;
    // Refusals return to 6, that is 3 + 3; a write, even one whose copy fails, moves on to 7.
    int step_after;
  } cases[] = {
      {"no diskette", [](WizardHarness& w) { w.faults().RemoveMedium('A'); }, 6},
      {"wrong density", [](WizardHarness& w) { w.faults().SetDiskSize('A', 737'280); }, 6},
      {"No to clearing",
       [](WizardHarness& w) {
         w.drives().WriteFile("A:\\OLD", "x");
         platform::headless::QueueBoxReply(BoxReply::kNo);
       },
       6},
      {"cannot delete",
       [](WizardHarness& w) {
         w.drives().WriteFile("A:\\OLD", "x");
         w.faults().WriteProtect('A');
         platform::headless::QueueBoxReply(BoxReply::kYes);
       },
       6},
      {"written", [](WizardHarness&) {}, 7},
      {"the copy fails", [](WizardHarness& w) { w.faults().WriteProtect('A'); }, 7},
  };
  for (const auto& c : cases) {
    WizardHarness w;
    SCOPED_TRACE(c.what);
    GoToStep4(w, Mode::kFullBoth);
    ASSERT_TRUE(w.Next());
    w.drives().AddDrive('A');
    ASSERT_TRUE(w.Next());
    w.drives().AddDrive('A');
    // Back is shown while floppy 3 is requested; the check after Next shows that every outcome
    // hides it.
    ASSERT_TRUE(w.form().BackBut->visible());  // on the request for floppy 3
    c.arrange(w);

    ASSERT_TRUE(w.Next());

    EXPECT_EQ(CurrentStep, c.step_after);
    EXPECT_FALSE(w.form().BackBut->visible());
    EXPECT_TRUE(w.form().NextBut->visible());
    EXPECT_EQ(w.form().focused_button(), w.form().NextBut);
  }
}

TEST(FloppyPass, TheLastFloppyEndsOnFinishOrGoesOnToInstalling) {
  const std::string how_to_install =
      "insert disk 1 and enter A:\\INSTALL at the DOS prompt,\r"
      "or if using Windows: Click on Start, then Run and\r"
      "enter A:\\INSTALL and click on OK.";
  const std::string update_done =
      "Update disks for Tabrivant 5.0 have been created.\r"
      "Take the 3 disks to any computer that has Tabrivant,\r" +
      how_to_install;
  const std::string full_done =
      "Full installation disks for Tabrivant 5.0\r"
      "have been created.  Take the 3 disks to any computer,\r" +
      how_to_install;
  struct Case {
    Mode mode;
    std::string done_text;
    const char* next_caption;
  } cases[] = {
      {Mode::kUpdate, update_done, "&Finish"},
      {Mode::kFullDisksOnly, full_done, "&Finish"},
      {Mode::kFullBoth, full_done, "&Next >"},
  };
  for (const auto& c : cases) {
    WizardHarness w;
    SCOPED_TRACE(ModeName(c.mode));
    GoToStep4(w, c.mode);
    // One floppy folder per disk, swapped in before each Next.
    std::string floppies[4];
    for (int n = 1; n <= 3; ++n) {
      floppies[n] = w.drives().root() + "/floppy" + std::to_string(n);
      std::filesystem::create_directory(floppies[n]);
      w.drives().MapDrive('A', floppies[n]);
      ASSERT_TRUE(w.Next());
      EXPECT_EQ(CurrentStep, n + 4);
      if (n < 3) {
        EXPECT_EQ(w.Text(), AskForDisk(n + 1));
      }
    }

    EXPECT_EQ(w.Text(), c.done_text);
    EXPECT_EQ(w.form().NextBut->caption(), c.next_caption);
    const bool finish = std::string(c.next_caption) == "&Finish";
    // Finish hides Cancel; when the wizard goes on to install, Cancel stays.
    EXPECT_EQ(w.form().CanBut->visible(), !finish);
    EXPECT_FALSE(w.form().BackBut->visible());
    EXPECT_TRUE(BeepsAndBoxes().empty());
    for (int n = 1; n <= 3; ++n) {
      w.drives().MapDrive('A', floppies[n]);
      std::map<std::string, std::string> expected;
      if (c.mode == Mode::kUpdate) {
        const std::string name = diskset::DiskSetFileName(n);
        expected[n == 1 ? "INSTALL.EXE" : name] = *w.drives().ReadFile(testing::kSourceDir + name);
      } else {
        // A full floppy's marker holds the local marker's bytes, then the set's entries for that
        // disk.
        expected["DISK" + std::to_string(n)] = kSampleMarker;
        for (const auto& [name, bytes] : w.disk_set().Entries(n)) expected[name] = bytes;
      }
      EXPECT_EQ(FloppyContents(w), expected) << "floppy " << n;
    }

    ASSERT_TRUE(w.Next());
    if (finish) {
      EXPECT_TRUE(w.Ended());
      // After Finish the program has ended, and a further Next does nothing.
      EXPECT_FALSE(w.Next());
    } else {
      EXPECT_FALSE(w.Ended());
      EXPECT_EQ(CurrentStep, 8);
      EXPECT_EQ(w.Text(), "Click on Next to install Tabrivant version 5.0");
      EXPECT_FALSE(w.form().BackBut->visible());
      // From the install step there is no way back into the floppy steps.
      EXPECT_FALSE(w.Back());
    }
  }
}

TEST(FloppyPass, FullModeChosenOnStep0KeepsTheMarkerInTheCurrentFolder) {
  WizardHarness w;
  w.drives().MakeDir("C:\\WORK");
  ASSERT_TRUE(platform::Files().SetCurrentDir("C:\\WORK"));
  w.Start();
  ASSERT_EQ(CurrentStep, 0);
  // RadioButton2 chooses full mode on step 0, with no installation, so InstallDir stays empty.
  ASSERT_TRUE(platform::headless::Click(*w.form().RadioButton2));
  ASSERT_TRUE(w.Next());  // 0 -> 2, full mode
  ASSERT_TRUE(w.Next());  // 2 -> 3
  ASSERT_TRUE(platform::headless::ToggleCheck(*w.form().CheckListBox1, kDisksAction, Via::kMouse));
  ASSERT_TRUE(w.Next());  // 3 -> 4
  // With InstallDir empty, LocalMarkerPath is just "DISK", so the marker lands in the current
  // folder C:\WORK.
  ASSERT_EQ(InstallDir, "");

  // The marker is written when step 4 is entered, before any floppy.
  EXPECT_EQ(w.drives().ReadFile("C:\\WORK\\DISK"), kSampleMarker);
  ASSERT_TRUE(w.Next());
  // Floppy 1's marker carries the bytes from the current folder's marker.
  EXPECT_EQ(w.drives().ReadFile("A:\\DISK1"), kSampleMarker);
}

TEST(FloppyPass, AMissingLocalMarkerLeavesTheFloppyWithoutOneAndSaysNothing) {
  WizardHarness w;
  GoToStep4(w, Mode::kFullDisksOnly);
  // The local marker is deleted after step 4 made it, so floppy 1 is written with no marker to
  // copy.
  ASSERT_TRUE(platform::Files().DeleteFile(kInstallMarker));

  ASSERT_TRUE(w.Next());

  EXPECT_EQ(CurrentStep, 5);
  EXPECT_EQ(w.Text(), AskForDisk(2));
  EXPECT_TRUE(BeepsAndBoxes().empty());
  EXPECT_FALSE(diskset::CancelRequested);
  EXPECT_FALSE(w.Ended());
  std::map<std::string, std::string> expected;
  for (const auto& [name, bytes] : w.disk_set().Entries(1)) expected[name] = bytes;
  // The floppy holds the set's entries for disk 1 without a DISK1 marker. There is no box, and the
  // program goes on.
  EXPECT_EQ(FloppyContents(w), expected);
}

}  // namespace
}  // namespace wizard
