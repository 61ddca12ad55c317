// Installing on this computer (step 9): where the entries go, the start of INSTALL.EXE through
// the stand-in launchers, Cancel during the extraction, and a failed copy reported once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diskset/state.h"
#include "diskset/writer.h"
#include "platform/files/file_system.h"
#include "platform/testing/file_date.h"
#include "platform/testing/stand_in_launchers_posix.h"
#include "platform/widgets/ui_headless.h"
#include "wizard/wizard_test_support.h"

namespace wizard {
namespace {

using platform::testing::CanonicalHostPath;
using platform::testing::FileDateOf;
using platform::testing::Op;
using platform::testing::Repeat;
using platform::testing::StandInLaunchers;
using testing::Play;
using testing::SampleFile;
using testing::WizardHarness;
using Launchers = StandInLaunchers::Which;

// Where, if anywhere, the harness places an earlier installation before the wizard starts; it
// decides which keys GoToStep8 plays and, in the first test, on which drive the install folder is
// expected.
enum class Older { kNone, kOnC, kOnD };

// Gives each Older a readable name for SCOPED_TRACE, so a failing loop case says which setup it
// ran under; "?" is reached only for a value outside the enum.
const char* OlderName(Older older) {
  switch (older) {
    case Older::kNone:
      return "no older installation";
    case Older::kOnC:
      return "older installation on C:";
    case Older::kOnD:
      return "older installation on D:";
  }
  return "?";
}

// Starts the wizard and goes to step 8, whose Next installs: with no older installation by
// the full-mode choice on step 0, else straight from step 2. The action list is left as it
// starts in full mode, with only the install action checked.
void GoToStep8(WizardHarness& w, Older older) {
  // The older installation is made before Start, so it is already on the drive when the wizard
  // starts.
  if (older == Older::kOnC) w.MakeInstallation("C:\\TABRIVAN");
  if (older == Older::kOnD) w.MakeInstallation("D:\\TABRIVAN");
  w.Start();
  // ASSERT_ macros in a void helper return only from the helper, so callers go on after a failure
  // here; every caller's own later checks then fail too.
  ASSERT_TRUE(Play(w, older == Older::kNone ? "RNNN" : "NN"));
  // Checking both the step and its text guards against a test pressing Next on some other step
  // than the one that installs.
  ASSERT_EQ(CurrentStep, 8);
  ASSERT_EQ(w.Text(), "Click on Next to install Tabrivant version 5.0");
}

// Whether every one of `entries` lies in `dir` (ending in a backslash) with its bytes and the
// entry's date.
::testing::AssertionResult HoldsEntries(WizardHarness& w, const std::string& dir,
                                        const std::vector<SampleFile>& entries) {
  // Collects every mismatch before reporting, so one failure lists all wrong entries and not just
  // the first.
  std::string wrong;
  for (const auto& [name, bytes] : entries) {
    // A missing file comes back as an empty optional, which stays distinct from a file that exists
    // but is empty.
    const std::optional<std::string> found = w.drives().ReadFile(dir + name);
    if (!found) {
      wrong += " " + name + " (missing)";
    } else if (*found != bytes) {
      wrong += " " + name + " (" + std::to_string(found->size()) + " bytes, not " +
               std::to_string(bytes.size()) + ")";
    } else if (FileDateOf(dir + name) != diskset::kDefaultEntryDate) {
      wrong += " " + name + " (date)";
    }
  }
  // Returning an AssertionResult lets EXPECT_TRUE print the gathered list, e.g. "in C:\TABRIVAN\:
  // PLAYERS.DAT (missing)".
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "in " << dir << ":" << wrong;
}

// Whether none of `entries` exists in `dir`.
::testing::AssertionResult LacksEntries(WizardHarness& w, const std::string& dir,
                                        const std::vector<SampleFile>& entries) {
  std::string found;
  for (const auto& entry : entries) {
    // Existence alone counts here: an empty file still yields a value and is listed.
    if (w.drives().ReadFile(dir + entry.first)) found += " " + entry.first;
  }
  if (found.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "in " << dir << ":" << found;
}

// Every file and folder below the drive's root, by host-relative path.
std::vector<std::string> DriveListing(WizardHarness& w, char drive) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  // DriveFolder gives the host folder behind the drive letter, so the listing is of the real host
  // files.
  const std::string root = w.drives().DriveFolder(drive);
  // Folders are listed as well as files, so a new empty folder on the drive also shows up as a
  // change.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    names.push_back(fs::relative(item.path(), root).string());
  }
  return names;
}

// The DOSBox arguments that run INSTALL.EXE in `letter`:\TABRIVAN, with the mounted host
// folder resolved so that links do not matter.
std::vector<std::string> DosBoxRun(WizardHarness& w, char letter) {
  // Lowers the letter by ASCII arithmetic, which assumes an upper-case letter: 'C' gives 'c'.
  const char lower = static_cast<char>(letter - 'A' + 'a');
  // Canonicalising resolves host links so this matches the record's mount folder after Resolved.
  const std::string root = CanonicalHostPath(w.drives().HostPath(std::string(1, letter) + ":\\"));
  // Each "-c" precedes one DOSBox command, run in order: mount the drive's host folder as the
  // lower-case drive, switch to it, change to \TABRIVAN and run the installer.
  return {"-noautoexec",
          "-c",
          std::string("mount ") + lower + " \"" + root + "\"",
          "-c",
          std::string(1, lower) + ":",
          "-c",
          "cd \\TABRIVAN",
          "-c",
          "INSTALL.EXE"};
}

// A record's arguments with the folder of a "mount" command resolved.
std::vector<std::string> Resolved(std::vector<std::string> args) {
  // Rewrites only arguments shaped like a quoted mount; every other argument passes through
  // unchanged, so Resolved(args) can be compared whole with DosBoxRun.
  for (std::string& a : args) {
    const std::size_t open = a.find('"');
    // The argument must start with "mount ", contain a quote and end in one; a mount without
    // quotes is left as it is.
    if (!a.starts_with("mount ") || open == std::string::npos || a.back() != '"') continue;
    // Keeps the text up to and including the first quote, canonicalises what lies between it and
    // the last quote (size - open - 2 drops both quotes) and closes the quote again.
    a = a.substr(0, open + 1) + CanonicalHostPath(a.substr(open + 1, a.size() - open - 2)) + "\"";
  }
  return args;
}

// Must match the box built in InstallOnThisComputer character for character, \r line breaks
// included, for an installer that exists but could not be started.
std::string LaunchFailedBox(const std::string& folder) {
  return "Tabrivant was copied to " + folder + ",\rbut " + folder +
         "\\INSTALL.EXE could not be started there.\rPlease start it from that folder.";
}

// The box for a DOS installer that found no DOS emulator to run it: it cannot be started from
// its folder, and says where it is.
std::string NoDosEmulatorBox(const std::string& folder) {
  // folder appears three times: where Tabrivant was copied, in front of the installer's name, and
  // as the place where its files are.
  return "Tabrivant was copied to " + folder + ",\rbut " + folder +
         "\\INSTALL.EXE could not be started there.\rA DOS emulator such as DOSBox is needed "
         "to run the installer on this computer.\rThe installer and its files are in " +
         folder + ".";
}

// For a copy that succeeded without leaving INSTALL.EXE in the folder; unlike the other boxes it
// does not send the user to start anything.
std::string InstallerMissingBox(const std::string& folder) {
  return "Tabrivant was copied to " + folder +
         ",\rbut its installer INSTALL.EXE is missing from that folder.\rThe disk set is "
         "incomplete: please copy it again and run Setup once more.";
}

// ---- Where the entries go --------------------------------------------------------------------

TEST(InstallOnThisComputer, WritesEveryEntryIntoTheInstallFolderAndStartsItsInstaller) {
  // folders_created counts the CreateDir calls on the expected folder: one only when the install
  // must make C:\TABRIVAN itself.
  const struct {
    Older older;
    bool folder_exists;  // C:\TABRIVAN already there, with files of its own
    char drive;
    int folders_created;
  } kCases[] = {
      {Older::kNone, false, 'C', 1},
      {Older::kNone, true, 'C', 0},
      {Older::kOnD, false, 'D', 0},
  };
  // Files that are not from the disk set, one in a subfolder, which the install must leave as they
  // were.
  const std::vector<SampleFile> kOwnFiles = {{"OTHER.DAT", "kept"}, {"SUB\\KEEP.TXT", "kept too"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << OlderName(c.older) << (c.folder_exists ? ", C:\\TABRIVAN exists" : ""));
    StandInLaunchers launchers(Launchers::kDosBoxAndXdgOpen);
    WizardHarness w;
    const std::string folder = std::string(1, c.drive) + ":\\TABRIVAN";
    const std::string dir = folder + "\\";
    if (c.folder_exists) {
      for (const auto& [name, bytes] : kOwnFiles) w.drives().WriteFile(dir + name, bytes);
      // PLAYERS.DAT is also a disk-set entry, so HoldsEntries checks that the older file was
      // replaced by the entry's bytes.
      w.drives().WriteFile(dir + "PLAYERS.DAT", "an older players file");  // an entry's name
    }
    GoToStep8(w, c.older);
    // Taken after reaching step 8, so only what Next writes to C: can change it.
    const std::vector<std::string> c_before = DriveListing(w, 'C');
    // Left from an earlier launch: the install sets every launch property itself.
    w.form().DoRun.RunParameters = "/stale";
    w.form().DoRun.NotifyWhenDone = true;

    // Next on step 8 runs the whole install; by the time it returns the program has ended.
    ASSERT_TRUE(w.Next());
    EXPECT_EQ(CurrentStep, 9);
    EXPECT_TRUE(w.Ended());
    // No box means neither a copy failure nor a failed start was reported.
    EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{});
    EXPECT_TRUE(HoldsEntries(w, dir, w.disk_set().AllEntries()));
    if (c.folder_exists) {
      for (const auto& [name, bytes] : kOwnFiles) {
        EXPECT_EQ(w.drives().ReadFile(dir + name), bytes) << name;
      }
    }
    EXPECT_EQ(w.faults().Calls(Op::kCreateDir, folder), c.folders_created);
    // For the D: case nothing at all may land on C:, which would show as a changed listing.
    if (c.drive != 'C') {
      EXPECT_EQ(DriveListing(w, 'C'), c_before) << "something was written to C:";
    }

    const platform::SpawnApplication& run = w.form().DoRun;
    EXPECT_EQ(run.DefaultDir, folder);
    EXPECT_EQ(run.FileName, dir + "INSTALL.EXE");
    EXPECT_EQ(run.RunParameters, "");
    EXPECT_FALSE(run.NotifyWhenDone);

    const std::optional<StandInLaunchers::Record> record = launchers.Await();
    ASSERT_TRUE(record.has_value()) << "nothing was started";
    EXPECT_EQ(record->program, "dosbox");
    // Both sides canonicalise the mounted folder, so host links cannot make the comparison fail.
    EXPECT_EQ(Resolved(record->args), DosBoxRun(w, c.drive));
    EXPECT_EQ(record->cwd, CanonicalHostPath(w.drives().HostPath(folder)));
    // finished false: the launcher was still running when recorded, so the wizard did not wait for
    // the installer.
    EXPECT_FALSE(record->finished) << "the wizard waited for the installer";
  }
}

// Started from a folder whose name the code page cannot spell ("Загрузки" on E:), the wizard
// reads its disk set there through the folder's short name and installs as from any other.
TEST(InstallOnThisComputer, InstallsFromAFolderWhoseNameTheCodePageCannotSpell) {
  // Same install as the first test, but the disk set is moved to a folder on E: whose name is
  // given below as UTF-8 bytes.
  StandInLaunchers launchers(Launchers::kDosBoxAndXdgOpen);
  WizardHarness w;
  const std::string kFolder = "\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8";
  for (int n = 1; n <= 3; ++n) {
    const std::string name = diskset::DiskSetFileName(n);
    const std::string from = std::string(testing::kSourceDir) + name;
    platform::testing::TempDrives::WriteUtf8HostFile(
        w.drives().DriveFolder('e'), kFolder + "/" + name, *w.drives().ReadFile(from));
    // Deleting the originals leaves the wizard no copy of the disk set but the one in the new
    // folder.
    ASSERT_TRUE(platform::Files().DeleteFile(from)) << from;  // only the other folder holds it
  }
  // Finds the folder's alias by listing E:'s directories; any directory other than WIZ is taken as
  // the new folder.
  platform::SearchRec rec;
  ASSERT_EQ(platform::Files().FindFirst("E:\\*.*", platform::kAttrDirectory, rec), 0);
  std::string alias;
  do {
    if ((rec.attr & platform::kAttrDirectory) != 0 && rec.name != "WIZ") alias = rec.name;
  } while (platform::Files().FindNext(rec) == 0);
  platform::Files().FindClose(rec);
  // The alias must contain '~', so the wizard really is reached only through a short name.
  ASSERT_NE(alias.find('~'), std::string::npos) << alias;
  // The program path is set inside the aliased folder, and the next check shows the source folder
  // is taken from it.
  w.faults().SetProgramPath("E:\\" + alias + "\\SETUP.EXE");

  GoToStep8(w, Older::kNone);
  // SourceDir is the program's folder with a trailing backslash.
  EXPECT_EQ(diskset::SourceDir, "E:\\" + alias + "\\");
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(CurrentStep, 9);
  EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{});
  EXPECT_TRUE(HoldsEntries(w, "C:\\TABRIVAN\\", w.disk_set().AllEntries()));
  const std::optional<StandInLaunchers::Record> record = launchers.Await();
  ASSERT_TRUE(record.has_value()) << "nothing was started";
  EXPECT_EQ(record->program, "dosbox");
}

// ---- The launch ------------------------------------------------------------------------------

TEST(InstallOnThisComputer, StartsTheInstallerWithTheLauncherAtHandOrSaysWhereItIs) {
  // "MZ" plus padding counts as a DOS program here; "#! a script" does not.
  const std::string kDos = "MZ" + std::string(600, 'x');
  const struct {
    const char* what;
    Launchers launchers;
    const char* head_name;  // DISK1.EXE's head entry
    std::string stub;
    const char* program;  // the launcher that runs; nullptr: none, and `box` is shown
    std::string (*box)(const std::string& folder) = nullptr;
  } kCases[] = {
      {"DOS program, dosbox on the PATH", Launchers::kDosBoxAndXdgOpen, "INSTALL.EXE", kDos,
       "dosbox", nullptr},
      {"DOS program, no dosbox", Launchers::kXdgOpen, "INSTALL.EXE", kDos, "xdg-open", nullptr},
      {"not a DOS program", Launchers::kDosBoxAndXdgOpen, "INSTALL.EXE", "#! a script", "xdg-open",
       nullptr},
      {"DOS program, no launcher at all", Launchers::kNone, "INSTALL.EXE", kDos, nullptr,
       NoDosEmulatorBox},
      {"not a DOS program, no launcher at all", Launchers::kNone, "INSTALL.EXE", "#! a script",
       nullptr, LaunchFailedBox},
      {"no INSTALL.EXE among the entries", Launchers::kDosBoxAndXdgOpen, "SETUP.EXE", kDos, nullptr,
       InstallerMissingBox},
  };
  // Each case builds its own disk set, so the head entry's name and bytes can differ.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    StandInLaunchers launchers(c.launchers);
    WizardHarness w;
    testing::SampleDiskSet set;
    set.stub = c.stub;
    diskset::InstallerLayout layout;
    layout.head_name = c.head_name;
    // DISK1 gets the stub as its head entry under layout.head_name, then the sample's first-disk
    // files after it.
    diskset::StreamImage disk1 = diskset::StreamImage::Installer(set.stub, set.version, layout);
    for (const auto& [name, bytes] : set.files[0]) disk1.Add(name, bytes);
    // Disks 2 and 3 are the sample's own images.
    w.WriteDiskSet(disk1, set.Image(2), set.Image(3));
    GoToStep8(w, Older::kNone);

    ASSERT_TRUE(w.Next());
    EXPECT_TRUE(w.Ended());
    // The head entry is copied whatever the launch does, so a failed start leaves the installer in
    // the folder.
    EXPECT_EQ(w.drives().ReadFile(std::string("C:\\TABRIVAN\\") + c.head_name), c.stub);
    // With no launcher the box depends on why: a DOS stub gives the emulator box, another stub the
    // start-it-yourself box, no INSTALL.EXE the missing box.
    if (c.program == nullptr) {
      EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{c.box("C:\\TABRIVAN")});
      // Read does not wait like Await; an empty result means no launcher recorded anything.
      EXPECT_FALSE(launchers.Read().has_value()) << "a launcher ran";
      continue;
    }
    EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{});
    const std::optional<StandInLaunchers::Record> record = launchers.Await();
    ASSERT_TRUE(record.has_value()) << "nothing was started";
    EXPECT_EQ(record->program, c.program);
    EXPECT_EQ(record->cwd, CanonicalHostPath(w.drives().HostPath("C:\\TABRIVAN")));
    // xdg-open gets the installer's host path as its single argument; dosbox gets the command
    // list.
    if (record->program == "xdg-open") {
      ASSERT_EQ(record->args.size(), 1u);
      EXPECT_EQ(CanonicalHostPath(record->args[0]),
                CanonicalHostPath(w.drives().HostPath("C:\\TABRIVAN\\INSTALL.EXE")));
    } else {
      EXPECT_EQ(Resolved(record->args), DosBoxRun(w, 'C'));
    }
    EXPECT_FALSE(record->finished) << "the wizard waited for the installer";
  }
}

// ---- While the entries are written -----------------------------------------------------------

TEST(InstallOnThisComputer, ShowsEachEntryAsItIsCopiedAndOnlyCancelAnswers) {
  // Only xdg-open is at hand; the test needs just some launch to finish the install.
  StandInLaunchers launchers(Launchers::kXdgOpen);
  WizardHarness w;
  GoToStep8(w, Older::kNone);
  TInstForm& f = w.form();
  std::vector<std::string> lines;
  int keys_answered = 0;
  bool buttons_wrong = false;
  // The hook runs each time the headless UI pumps during the copy, so it samples the status line
  // and buttons as each entry is written.
  platform::headless::SetPumpHook([&] {
    const std::string& line = f.Label1->caption();
    // Repeats are dropped because the hook runs several times per entry; the result is one line
    // per entry, in order.
    if (!line.empty() && (lines.empty() || lines.back() != line)) lines.push_back(line);
    // Back and Next must stay hidden and Cancel usable throughout; one bad sample keeps the flag
    // set.
    buttons_wrong |= f.BackBut->visible() || f.NextBut->visible() || !f.CanBut->Usable();
    // Each answered key press adds to the count; Enter, Alt+N and Alt+B must all go unanswered
    // while copying.
    keys_answered += platform::headless::PressKey(platform::Key::kEnter);
    keys_answered += platform::headless::PressAlt('N');
    keys_answered += platform::headless::PressAlt('B');
  });

  ASSERT_TRUE(w.Next());
  std::vector<std::string> expected;
  for (const auto& entry : w.disk_set().AllEntries()) expected.push_back("Copying " + entry.first);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(w.Text(), "");  // the status line is cleared after the last entry
  EXPECT_FALSE(buttons_wrong) << "Back or Next shown, or Cancel not usable, during the copy";
  EXPECT_EQ(keys_answered, 0);
  // The launch after the copy still takes place.
  EXPECT_TRUE(launchers.Await().has_value());
}

// Each of three ways to cancel must stop the copy in the middle of SCORE.OVR.
TEST(InstallOnThisComputer, CancelInTheMiddleOfAnEntryStopsEverything) {
  enum class Way { kClick, kEscape, kAltC };
  const struct {
    const char* what;
    Way way;
  } kWays[] = {{"click on Cancel", Way::kClick}, {"Esc", Way::kEscape}, {"Alt+C", Way::kAltC}};
  for (const auto& c : kWays) {
    SCOPED_TRACE(c.what);
    StandInLaunchers launchers(Launchers::kDosBoxAndXdgOpen);
    WizardHarness w;
    GoToStep8(w, Older::kNone);
    TInstForm& f = w.form();
    // SCORE.OVR is 10,000 bytes: Cancel comes after its first 4096-byte chunk.
    int score_pumps = 0;
    std::optional<std::size_t> partial_size;
    bool cancelled = false;
    platform::headless::SetPumpHook([&] {
      // The second pump while SCORE.OVR is shown comes after its first chunk; the size check below
      // confirms that.
      if (f.Label1->caption() != "Copying SCORE.OVR" || ++score_pumps != 2) return;
      // value_or("") turns a file not yet created into size 0, so the check below reports 0
      // instead of failing on the optional.
      partial_size = w.drives().ReadFile("C:\\TABRIVAN\\SCORE.OVR").value_or("").size();
      switch (c.way) {
        case Way::kClick:
          cancelled = w.Cancel();
          break;
        case Way::kEscape:
          cancelled = platform::headless::PressKey(platform::Key::kEscape);
          break;
        case Way::kAltC:
          cancelled = platform::headless::PressAlt('c');
          break;
      }
    });

    ASSERT_TRUE(w.Next());
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(partial_size, 4096u) << "Cancel did not come in the middle of SCORE.OVR";
    EXPECT_TRUE(w.Ended());
    // A cancel ends through Terminate, not TerminateAfterFault, with the cancelled exit code.
    EXPECT_EQ(platform::App().exit_code(), platform::kExitCancelled);
    EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{});
    const std::vector<SampleFile> all = w.disk_set().AllEntries();
    // The third sample entry must be SCORE.OVR, or the slicing below would split the entries in
    // the wrong place.
    ASSERT_EQ(all[2].first, "SCORE.OVR");
    EXPECT_TRUE(HoldsEntries(w, "C:\\TABRIVAN\\", {all.begin(), all.begin() + 2}));
    // SCORE.OVR itself must be gone too, partly written bytes and all.
    EXPECT_TRUE(LacksEntries(w, "C:\\TABRIVAN\\", {all.begin() + 2, all.end()}));
    // Entries after SCORE.OVR must never even be created, counted through the harness's Create
    // calls.
    for (auto later = all.begin() + 3; later != all.end(); ++later) {
      EXPECT_EQ(w.faults().Calls(Op::kCreate, "C:\\TABRIVAN\\" + later->first), 0)
          << later->first << " was started";
    }
    // FileName stays empty because the launch fields are filled only when no cancel was requested.
    EXPECT_EQ(f.DoRun.FileName, "") << "the launch was prepared";
    EXPECT_FALSE(launchers.Read().has_value()) << "a launcher ran";
  }
}

// ---- A failed copy ---------------------------------------------------------------------------

TEST(InstallOnThisComputer, AFailedCopyIsReportedOnceAndNothingIsStarted) {
  const std::string kWriteFailed =
      "Cannot write C:\\TABRIVAN\\SCORE.OVR.\rThe disk may be full or write-protected.";
  const struct {
    const char* what;
    // Sets the fault up: before the start when `arm_at` is empty, else as the status line
    // first shows "Copying " + arm_at.
    std::function<void(WizardHarness&)> fault;
    const char* arm_at;
    const char* failed;                // the entry whose copy fails
    std::optional<std::string> stays;  // what is left under its name afterwards
    std::string box;
  } kCases[] = {
      {"the disk fills up in the middle of an entry",
       [](WizardHarness& w) { w.faults().FailNth(Op::kWrite, 2, "C:", Repeat::kFromThenOn); },
       "SCORE.OVR", "SCORE.OVR", std::nullopt, kWriteFailed},
      {"a write falls short in the middle of an entry",
       [](WizardHarness& w) { w.faults().ShortWriteNth(2, 100, "C:"); }, "SCORE.OVR", "SCORE.OVR",
       std::nullopt, kWriteFailed},
      {"an existing read-only file of an entry's name",
       [](WizardHarness& w) {
         // An existing read-only PLAYERS.DAT cannot be replaced, so its old bytes remain, as
         // `stays` says.
         w.drives().WriteFile("C:\\TABRIVAN\\PLAYERS.DAT", "older players");
         ASSERT_TRUE(
             platform::Files().SetAttr("C:\\TABRIVAN\\PLAYERS.DAT", platform::kAttrReadOnly));
       },
       "", "PLAYERS.DAT", "older players", "Cannot create C:\\TABRIVAN\\PLAYERS.DAT."},
      {"a file in the way of the folder C:\\TABRIVAN",
       [](WizardHarness& w) { w.drives().WriteFile("C:\\TABRIVAN", "not a folder"); }, "",
       "INSTALL.EXE", std::nullopt, "Cannot create C:\\TABRIVAN\\INSTALL.EXE."},
      {"drive C: cannot be written", [](WizardHarness& w) { w.faults().WriteProtect('C'); }, "",
       "INSTALL.EXE", std::nullopt, "Cannot create C:\\TABRIVAN\\INSTALL.EXE."},
      {"a read of the disk-set file fails in the middle of an entry",
       [](WizardHarness& w) { w.faults().FailNth(Op::kRead, 2, "E:\\WIZ\\DISK2.BIN"); },
       "SCORE.OVR", "SCORE.OVR", std::nullopt, "Cannot read E:\\WIZ\\DISK2.BIN."},
      {"the disk-set file cannot be opened",
       [](WizardHarness& w) { w.faults().FailNth(Op::kOpenRead, 1, "E:\\WIZ\\DISK2.BIN"); },
       "SCORE.OVR", "SCORE.OVR", std::nullopt, "Cannot read E:\\WIZ\\DISK2.BIN."},
      {"the disk-set file cannot be opened again for the next entry's header",
       [](WizardHarness& w) { w.faults().FailNth(Op::kOpenRead, 2, "E:\\WIZ\\DISK2.BIN"); },
       "SCORE.OVR", "PLAYERS.DAT", std::nullopt, "Cannot read E:\\WIZ\\DISK2.BIN."},
      {"an entry without a valid date",
       [](WizardHarness& w) {
         const testing::SampleDiskSet& set = w.disk_set();
         // Rebuilds DISK2 with its first two entries, giving the second, PLAYERS.DAT, no valid
         // date.
         diskset::StreamImage disk2 = diskset::StreamImage::Volume(set.version);
         disk2.Add(set.files[1][0].first, set.files[1][0].second);
         disk2.Add(set.files[1][1].first, set.files[1][1].second, platform::kNoDate);
         w.WriteDiskSet(set.Image(1), disk2, set.Image(3));
       },
       "", "PLAYERS.DAT", std::nullopt,
       "The entry for C:\\TABRIVAN\\PLAYERS.DAT has no valid date."},
  };
  // Each case's fault runs once, either before Start or from the pump hook, guarded by armed.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    StandInLaunchers launchers(Launchers::kDosBoxAndXdgOpen);
    WizardHarness w;
    // For an empty arm_at this is just "Copying ", but the hook never compares it because armed is
    // already true.
    const std::string arm_line = std::string("Copying ") + c.arm_at;
    bool armed = false;
    // An empty arm_at arms the fault before the wizard starts, e.g. a write-protected C: that
    // already hits the first entry, INSTALL.EXE.
    if (*c.arm_at == '\0') {
      c.fault(w);
      armed = true;
    }
    GoToStep8(w, Older::kNone);
    TInstForm& f = w.form();
    platform::headless::SetPumpHook([&] {
      if (armed || f.Label1->caption() != arm_line) return;
      armed = true;
      c.fault(w);
    });

    ASSERT_TRUE(w.Next());
    // If the status line never showed the named entry, the fault was never set and the case would
    // test nothing.
    ASSERT_TRUE(armed);
    // Exactly one box: the failure is reported once and no launch box follows it.
    EXPECT_EQ(w.BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_TRUE(w.Ended());

    const std::vector<SampleFile> all = w.disk_set().AllEntries();
    // Finds the failed entry; those before it must be complete and those after it absent.
    auto failed = all.begin();
    while (failed != all.end() && failed->first != c.failed) ++failed;
    ASSERT_NE(failed, all.end());
    // Clearing the faults keeps the checks' own reads of the drive from being hit by them.
    w.faults().ClearFaults();  // to look at the drive
    EXPECT_TRUE(HoldsEntries(w, "C:\\TABRIVAN\\", {all.begin(), failed}));
    // stays is nullopt where nothing may remain under the name, or the older bytes where an
    // existing file had to survive.
    EXPECT_EQ(w.drives().ReadFile(std::string("C:\\TABRIVAN\\") + c.failed), c.stays);
    EXPECT_TRUE(LacksEntries(w, "C:\\TABRIVAN\\", {failed + 1, all.end()}));
    EXPECT_EQ(f.DoRun.FileName, "") << "the launch was prepared";
    EXPECT_FALSE(launchers.Read().has_value()) << "a launcher ran";
  }
}

}  // namespace
}  // namespace wizard
