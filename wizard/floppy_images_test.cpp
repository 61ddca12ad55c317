// The floppy writer with drive A: as an image drive (SetFloppyImageFolder): each disk goes
// into DISKn.IMG of the folder, through the same checks, question and clearing walk as a
// diskette, and the images read back with the image service and with the real FAT tools.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "diskset/state.h"
#include "platform/files/drive_table.h"
#include "platform/files/file_system.h"
#include "platform/files/floppy_image.h"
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

}  // namespace
}  // namespace wizard
