// The floppy writer with drive A: as an image drive (SetFloppyImageFolder): each disk goes
// into DISKn.IMG of the folder, through the same checks, question and clearing walk as a
// diskette, and the images read back with the image service and with the real FAT tools.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

#include "diskset/state.h"
#include "platform/files/drive_table.h"
#include "platform/files/file_system.h"
#include "platform/files/floppy_image.h"
#include "platform/testing/host_folders_posix.h"
#include "platform/testing/temp_drives.h"
#include "platform/widgets/ui_headless.h"
#include "wizard/dos_setup.h"
#include "wizard/wizard_test_support.h"

namespace wizard {
namespace {

using platform::headless::BoxReply;
using testing::WizardHarness;

constexpr char kNotEmpty[] =
    "Floppy drive A: is not empty.  Do you want to\rdelete ALL files from diskette and continue?";
constexpr char kWrongDensity[] =
    "Floppy drive A: is the wrong density.\rA 3-1/2\" 1.4Meg disk is required.";

// Every file and folder of an image by path below its root ("OLD\\NOTES.TXT"), read through
// the image service; a folder as "<folder>".
void ListImage(platform::FileSystem& image, const std::string& folder,
               std::map<std::string, std::string>& files) {
  platform::SearchRec rec;
  for (int s = image.FindFirst("A:\\" + folder + "*.*", platform::kAttrAnyFile, rec); s == 0;
       s = image.FindNext(rec)) {
    if (rec.name == "." || rec.name == "..") continue;
    const std::string path = folder + rec.name;
    if (rec.attr & platform::kAttrDirectory) {
      files[path] = "<folder>";
      ListImage(image, path + "\\", files);
      continue;
    }
    std::string bytes(static_cast<std::size_t>(rec.size), '\0');
    const int h = image.OpenRead("A:\\" + path);
    const int got = image.Read(h, bytes.data(), static_cast<int>(bytes.size()));
    image.Close(h);
    files[path] = got == static_cast<int>(bytes.size()) ? bytes : "<unreadable>";
  }
  image.FindClose(rec);
}

std::map<std::string, std::string> ImageFiles(const std::string& host_path) {
  std::unique_ptr<platform::FileSystem> image = platform::OpenFloppyImage(host_path, 'A');
  std::map<std::string, std::string> files;
  ListImage(*image, "", files);
  return files;
}

// Runs `command` through the shell; its exit status, or -1 when it could not run.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return status == -1 ? -1 : WEXITSTATUS(status);
}

// The real FAT tools (dosfstools, mtools) on an image: fsck.fat finds nothing to repair, and
// mcopy reads back every file of `files` byte for byte.
void ExpectRealToolsReadBack(const std::string& image, const std::string& scratch,
                             const std::map<std::string, std::string>& files) {
  if (Shell("command -v fsck.fat >/dev/null && command -v mcopy >/dev/null") != 0) {
    GTEST_SKIP() << "dosfstools or mtools missing (scripts/install-deps.sh installs them)";
  }
  EXPECT_EQ(Shell("fsck.fat -n '" + image + "' >/dev/null 2>&1"), 0) << image;
  for (const auto& [name, bytes] : files) {
    const std::string out = scratch + "/" + name;
    ASSERT_EQ(Shell("MTOOLS_SKIP_CHECK=1 mcopy -n -o -i '" + image + "' ::" + name + " '" + out +
                    "' 2>/dev/null"),
              0)
        << name;
    EXPECT_EQ(platform::testing::TempDrives::ReadHostFile(out), bytes) << name;
  }
}

// The volume serial number in an image file's boot sector.
std::uint32_t VolumeSerial(const std::string& image) {
  const std::string bytes = platform::testing::TempDrives::ReadHostFile(image).value_or("");
  if (bytes.size() < 43) return 0;
  std::uint32_t serial = 0;
  for (int i = 3; i >= 0; --i) serial = serial << 8 | static_cast<unsigned char>(bytes[39 + i]);
  return serial;
}

// The names in a host folder.
std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A wizard on temporary drives with an image folder for drive A:.
struct ImageWizard {
  ImageWizard() {
    std::filesystem::create_directory(folder);
    SetFloppyImageFolder(folder);
  }
  std::string Image(int n) const { return folder + "/DISK" + std::to_string(n) + ".IMG"; }
  // Walks to step 4 in full mode (the disks action alone) or in update mode.
  void GoToStep4(bool full) {
    if (full) w.MakeInstallation("C:\\TABRIVAN");
    w.Start();
    ASSERT_TRUE(w.Next());
    if (full) {
      ASSERT_TRUE(testing::Play(w, "diN"));
    } else {
      ASSERT_TRUE(w.Next());
    }
    ASSERT_EQ(CurrentStep, 4);
  }
  // What disk n holds when written in full or update mode.
  std::map<std::string, std::string> Layout(int n, bool full) const {
    std::map<std::string, std::string> files;
    if (!full) {
      files[n == 1 ? "INSTALL.EXE" : diskset::DiskSetFileName(n)] = w.disk_set().Image(n).bytes();
      return files;
    }
    files["DISK" + std::to_string(n)] = std::string(testing::kVersion) + '\0';
    for (const auto& [name, bytes] : w.disk_set().Entries(n)) files[name] = bytes;
    return files;
  }

  WizardHarness w;
  std::string folder = w.drives().root() + "/images";
};

TEST(FloppyImages, EachDiskOfAPassGoesIntoABlankImageTheRealToolsRead) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full disks" : "update disks");
    ImageWizard run;
    ASSERT_NO_FATAL_FAILURE(run.GoToStep4(full));
    for (int n = 1; n <= 3; ++n) {
      ASSERT_TRUE(run.w.Next());
      ASSERT_EQ(CurrentStep, n + 4);
    }
    EXPECT_TRUE(run.w.BoxTexts().empty());
    EXPECT_EQ(platform::headless::BeepCount(), 0);
    EXPECT_FALSE(diskset::CancelRequested);
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE("DISK" + std::to_string(n) + ".IMG");
      EXPECT_EQ(std::filesystem::file_size(run.Image(n)),
                static_cast<std::uintmax_t>(platform::kFloppyImageBytes));
      EXPECT_EQ(ImageFiles(run.Image(n)), run.Layout(n, full));
      ExpectRealToolsReadBack(run.Image(n), run.w.drives().root(), run.Layout(n, full));
    }
    // Each diskette its own serial number, as formatting gives it: DOS tells them apart by it.
    const std::set<std::uint32_t> serials = {VolumeSerial(run.Image(1)), VolumeSerial(run.Image(2)),
                                             VolumeSerial(run.Image(3))};
    EXPECT_EQ(serials.size(), 3u);
  }
}

TEST(FloppyImages, AUsedImageBringsTheQuestionAndIsClearedOnYesOnly) {
  for (const BoxReply reply : {BoxReply::kNo, BoxReply::kYes}) {
    const bool yes = reply == BoxReply::kYes;
    SCOPED_TRACE(yes ? "Yes" : "No");
    ImageWizard run;
    ASSERT_TRUE(platform::WriteBlankFloppyImage(run.Image(1)));
    {
      std::unique_ptr<platform::FileSystem> image = platform::OpenFloppyImage(run.Image(1), 'A');
      ASSERT_TRUE(image->CreateDir("A:\\OLD"));
      const int h = image->Create("A:\\OLD\\NOTES.TXT");
      ASSERT_EQ(image->Write(h, "old", 3), 3);
      ASSERT_TRUE(image->Close(h));
      ASSERT_TRUE(image->SetAttr("A:\\OLD\\NOTES.TXT", platform::kAttrReadOnly));
    }
    ASSERT_NO_FATAL_FAILURE(run.GoToStep4(false));
    platform::headless::QueueBoxReply(reply);
    const bool done = run.w.Next();
    EXPECT_EQ(run.w.BoxTexts(), std::vector<std::string>{kNotEmpty});
    EXPECT_EQ(platform::headless::BeepCount(), 1);
    if (yes) {
      EXPECT_TRUE(done);
      EXPECT_EQ(CurrentStep, 5);
      EXPECT_EQ(ImageFiles(run.Image(1)), run.Layout(1, false));
    } else {
      EXPECT_EQ(CurrentStep, 4);
      const std::map<std::string, std::string> untouched = {{"OLD", "<folder>"},
                                                            {"OLD\\NOTES.TXT", "old"}};
      EXPECT_EQ(ImageFiles(run.Image(1)), untouched);
    }
  }
}

// Anything at DISKn.IMG that is not a file gets a box naming it at once (a pipe is never opened
// to wait on), and the step is as after a missing diskette: Next asks again.
TEST(FloppyImages, ANameThatIsNoFileGetsABoxNamingItAndTheStepWaits) {
  for (const auto& c : platform::testing::kNotAFileCases) {
    SCOPED_TRACE(c.what);
    ImageWizard run;
    ASSERT_TRUE(c.make(run.Image(1)));
    ASSERT_NO_FATAL_FAILURE(run.GoToStep4(false));
    const std::vector<std::string> box = {"Cannot use " + run.Image(1) +
                                          " as a floppy image: " + c.cause + "."};
    run.w.Next();
    EXPECT_EQ(CurrentStep, 4);
    EXPECT_EQ(run.w.BoxTexts(), box);
    EXPECT_EQ(platform::headless::BeepCount(), 1);
    EXPECT_TRUE(run.w.form().NextBut->visible());
    EXPECT_FALSE(run.w.Ended());
  }
}

// No room for a blank image: a box that names the file and the cause, nothing left in the
// folder, and once room is made the same Next writes the disk.
TEST(FloppyImages, NoRoomForABlankImageGetsABoxAndNextTriesAgainOnceThereIsRoom) {
  ImageWizard run;
  platform::testing::SmallTmpfs tmpfs(run.folder, 2 << 20);
  if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.why();
  tmpfs.FillLeaving(1 << 20);
  ASSERT_NO_FATAL_FAILURE(run.GoToStep4(false));
  run.w.Next();
  EXPECT_EQ(CurrentStep, 4);
  EXPECT_EQ(run.w.BoxTexts(),
            std::vector<std::string>{"Cannot make the floppy image " + run.Image(1) +
                                     ": No space left on device."});
  EXPECT_EQ(FolderNames(run.folder), std::set<std::string>{"FILLER"});

  tmpfs.MakeRoom();
  EXPECT_TRUE(run.w.Next());
  EXPECT_EQ(CurrentStep, 5);
  EXPECT_EQ(run.w.BoxTexts().size(), 1u);
  EXPECT_EQ(ImageFiles(run.Image(1)), run.Layout(1, false));
  EXPECT_EQ(FolderNames(run.folder), std::set<std::string>{"DISK1.IMG"});
}

// An image folder that takes no new file: a box that names the folder and the cause.
TEST(FloppyImages, AFolderThatCannotBeWrittenGetsABoxNamingTheFolder) {
  ImageWizard run;
  platform::testing::UnwritableFolder unwritable(run.folder);
  if (!unwritable.ready()) GTEST_SKIP() << unwritable.why();
  ASSERT_NO_FATAL_FAILURE(run.GoToStep4(false));
  run.w.Next();
  EXPECT_EQ(CurrentStep, 4);
  EXPECT_EQ(run.w.BoxTexts(),
            std::vector<std::string>{"Cannot make a floppy image in the folder " + run.folder +
                                     ": " + unwritable.cause() + "."});
  EXPECT_TRUE(FolderNames(run.folder).empty());
}

// A sparse image (as mkfs.fat -C makes it) on a host file system that fills up while the update
// floppy is written: the copy fails and is reported, and the image is as before the copy, a
// clean volume without the cut-short file.
TEST(FloppyImages, AHostDiskFillingUpUnderASparseImageLeavesTheImageAsBefore) {
  if (Shell("command -v mkfs.fat >/dev/null && command -v fsck.fat >/dev/null") != 0) {
    GTEST_SKIP() << "dosfstools missing (scripts/install-deps.sh installs it)";
  }
  ImageWizard run;
  // An INSTALL.EXE of 300,000 bytes, far more than the host has room for.
  testing::SampleDiskSet big;
  std::mt19937 random(7);
  big.stub.resize(300'000);
  for (char& c : big.stub) c = static_cast<char>(random());
  run.w.WriteDiskSet(big);
  platform::testing::SmallTmpfs tmpfs(run.folder, 1 << 20);
  if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.why();
  ASSERT_EQ(Shell("mkfs.fat -C '" + run.Image(1) + "' 1440 >/dev/null 2>&1"), 0);
  tmpfs.FillLeaving(64 << 10);
  ASSERT_NO_FATAL_FAILURE(run.GoToStep4(false));
  run.w.Next();
  ASSERT_EQ(run.w.BoxTexts().size(), 1u);
  EXPECT_NE(run.w.BoxTexts()[0].find("INSTALL.EXE"), std::string::npos) << run.w.BoxTexts()[0];
  EXPECT_TRUE(ImageFiles(run.Image(1)).empty());
  EXPECT_EQ(Shell("fsck.fat -n '" + run.Image(1) + "' >/dev/null 2>&1"), 0);
  if (Shell("command -v mdir >/dev/null") == 0) {
    EXPECT_EQ(
        Shell("MTOOLS_SKIP_CHECK=1 mdir -i '" + run.Image(1) + "' ::INSTALL.EXE >/dev/null 2>&1"),
        1);
    EXPECT_EQ(Shell("MTOOLS_SKIP_CHECK=1 mdir -i '" + run.Image(1) + "' :: >/dev/null 2>&1"), 0);
  }
}

// Images of the other standard diskette formats, as mkfs.fat makes them: a smaller one is the
// wrong density, as such a diskette is; a 2.88 MB one takes the disk.
TEST(FloppyImages, OtherDisketteFormatsAreTheWrongDensityOrTakeTheDisk) {
  if (Shell("command -v mkfs.fat >/dev/null") != 0) {
    GTEST_SKIP() << "dosfstools missing (scripts/install-deps.sh installs it)";
  }
  for (const int kilobytes : {360, 720, 1200, 2880}) {
    SCOPED_TRACE(std::to_string(kilobytes) + " KB");
    ImageWizard run;
    ASSERT_EQ(Shell("mkfs.fat -C '" + run.Image(1) + "' " + std::to_string(kilobytes) +
                    " >/dev/null 2>&1"),
              0);
    ASSERT_NO_FATAL_FAILURE(run.GoToStep4(false));
    run.w.Next();
    if (kilobytes < 1440) {
      EXPECT_EQ(CurrentStep, 4);
      EXPECT_EQ(run.w.BoxTexts(), std::vector<std::string>{kWrongDensity});
    } else {
      EXPECT_EQ(CurrentStep, 5);
      EXPECT_TRUE(run.w.BoxTexts().empty());
      EXPECT_EQ(ImageFiles(run.Image(1)), run.Layout(1, false));
      ExpectRealToolsReadBack(run.Image(1), run.w.drives().root(), run.Layout(1, false));
    }
  }
}

}  // namespace
}  // namespace wizard
