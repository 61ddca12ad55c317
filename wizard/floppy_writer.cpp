// The floppy writer: full installation floppies and update floppies in drive A:, one floppy
// per step, with the checks for a diskette, its capacity and its emptiness, and the clearing
// of a used floppy.
#include <string>

#include "diskset/floppy_layout.h"
#include "diskset/state.h"
#include "platform/files/drive_table.h"
#include "platform/files/file_system.h"
#include "platform/files/floppy_image.h"
#include "platform/files/paths.h"
#include "platform/widgets/ui.h"
#include "wizard/copy_failure_report.h"
#include "wizard/dos_setup.h"

namespace wizard {
namespace {

static_assert(StepWritingDisk(diskset::kDiskSetFileCount) == kStepWriteLastDisk,
              "one step writes each floppy of the disk set");

constexpr char kFloppyRoot[] = "A:\\";
constexpr char kFloppyDrive = 'A';
// A 3 1/2" 1.44 MB diskette reports 1,457,664 bytes; a 720 KB one 730,112.
constexpr std::int64_t kMinimumFloppySize = 1'400'000;

constexpr char kNoDiskette[] = "Floppy drive A: does not have a diskette.";
constexpr char kWrongDensity[] =
    "Floppy drive A: is the wrong density.\rA 3-1/2\" 1.4Meg disk is required.";
constexpr char kNotEmpty[] =
    "Floppy drive A: is not empty.  Do you want to\rdelete ALL files from diskette and continue?";

std::string LocalMarkerPath() { return InstallDir + "DISK"; }

// Lists `folder` + "*.*" with every attribute and takes its first entry other than "." and
// "..". Returns false when the folder has no such entry.
bool FirstEntry(const std::string& folder, platform::SearchRec& entry) {
  platform::FileSystem& fs = platform::Files();
  platform::SearchRec rec;
  int status = fs.FindFirst(folder + "*.*", platform::kAttrAnyFile, rec);
  while (status == 0 && (rec.name == "." || rec.name == "..")) status = fs.FindNext(rec);
  const bool found = status == 0;
  if (found) entry = rec;
  fs.FindClose(rec);
  return found;
}

enum class WalkResult { kComplete, kCancelled, kFailed };

// Empties the floppy, starting with `entry`, the first entry of its root. It holds one folder
// text and one entry at a time: no list and no recursion. After every deletion, removal and
// descent it lists the folder in hand again from its start and takes the first entry left.
WalkResult ClearFloppy(platform::SearchRec entry) {
  platform::FileSystem& fs = platform::Files();
  platform::Label& status = *InstForm->Label1;
  std::string folder = kFloppyRoot;
  for (;;) {
    if (diskset::CancelRequested) return WalkResult::kCancelled;
    if (entry.attr & platform::kAttrReparsePoint) {
      // A link is deleted as itself: the walk never goes through it, and what it leads to,
      // on the floppy or elsewhere, is not touched.
      const std::string path = folder + entry.name;
      const bool to_folder = (entry.attr & platform::kAttrDirectory) != 0;
      status.SetCaption((to_folder ? "Deleting folder: " : "Deleting file: ") + path);
      platform::App().ProcessMessages();
      if (!(to_folder ? fs.RemoveDir(path) : fs.DeleteFile(path))) {
        platform::ErrorBox((to_folder ? "Cannot delete directory " : "Cannot delete ") + path);
        return WalkResult::kFailed;
      }
      status.SetCaption("");
    } else if (entry.attr & platform::kAttrDirectory) {
      folder = platform::NormalizeDir(folder + entry.name);
    } else {
      const std::string path = folder + entry.name;
      fs.SetAttr(path, platform::kAttrArchive);
      status.SetCaption("Deleting file: " + path);
      platform::App().ProcessMessages();
      if (!fs.DeleteFile(path)) {
        platform::ErrorBox("Cannot delete " + path);
        return WalkResult::kFailed;
      }
      status.SetCaption("");
    }
    // Climb out of every folder that is now empty, removing it, until one has an entry left.
    while (!FirstEntry(folder, entry)) {
      if (folder.size() <= 3) return WalkResult::kComplete;
      folder = platform::JustPathname(folder);
      fs.SetAttr(folder, platform::kAttrDirectory | platform::kAttrArchive);
      status.SetCaption("Deleting folder: " + folder);
      platform::App().ProcessMessages();
      if (!fs.RemoveDir(folder)) {
        platform::ErrorBox("Cannot delete directory " + folder);
        return WalkResult::kFailed;
      }
      status.SetCaption("");
      folder = platform::NormalizeDir(platform::JustPathname(folder));
    }
  }
}

// The box for an image file that cannot be used or made. The images are this program's own
// addition, so the texts are its own and name the file or folder and the cause.
std::string ImageProblemText(const platform::HostImageResult& result) {
  using Status = platform::HostImageResult::Status;
  switch (result.status) {
    case Status::kOk:
      break;
    case Status::kNotAFile:
      return "Cannot use " + result.where + " as a floppy image: " + result.cause + ".";
    case Status::kCannotWriteFile:
      return "Cannot make the floppy image " + result.where + ": " + result.cause + ".";
    case Status::kCannotWriteFolder:
      return "Cannot make a floppy image in the folder " + result.where + ": " + result.cause + ".";
  }
  return "";
}

// With an image folder, puts its DISKn.IMG in drive A:, a blank one made first when nothing
// of that name is there. Returns what kept it from doing so; an image that is there but cannot
// be read is a diskette that cannot be read, and the checks that follow find it so.
platform::HostImageResult InsertFloppyImage(int n) {
  if (FloppyImageFolder.empty()) return {};
  std::string path = FloppyImageFolder;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += "DISK" + platform::DecimalText(n) + ".IMG";
  platform::HostImageResult result = platform::PrepareFloppyImage(path);
  if (result.ok()) {
    platform::InsertDrive(kFloppyDrive, platform::OpenFloppyImage(path, kFloppyDrive));
  } else {
    platform::EjectDrive(kFloppyDrive);
  }
  return result;
}

// Puts the step back on the screen that asks for disk n and returns false.
bool GiveUp(int n) {
  CurrentStep = StepAskingForDisk(n);
  RestoreNavButtons(n);
  return false;
}

}  // namespace

void RestoreNavButtons(int n) {
  if (n < diskset::kDiskSetFileCount) InstForm->BackBut->Show();
  InstForm->NextBut->Show();
  InstForm->NextBut->SetFocus();
}

void SetFloppyImageFolder(const std::string& host_dir) {
  if (host_dir.empty() && !FloppyImageFolder.empty()) platform::EjectDrive(kFloppyDrive);
  FloppyImageFolder = host_dir;
}

void PrepareDiskPass() {
  if (FullMode) diskset::WriteDiskMarker(LocalMarkerPath());
  DiskDone = {};
}

bool WriteDisk(int n) {
  if (DiskDone[n]) {
    CurrentStep = StepAskingForDisk(n);
    RestoreNavButtons(n);
    return true;
  }
  TInstForm& f = *InstForm;
  f.BackBut->Hide();
  f.NextBut->Hide();
  if (const platform::HostImageResult image = InsertFloppyImage(n); !image.ok()) {
    // As after a missing diskette: Next tries again once the user has made it right.
    platform::Beep();
    platform::ErrorBox(ImageProblemText(image));
    return GiveUp(n);
  }
  if (!platform::IsDirectory(kFloppyRoot)) {
    platform::Beep();
    platform::ErrorBox(kNoDiskette);
    return GiveUp(n);
  }
  if (platform::Files().DiskSize(kFloppyDrive) < kMinimumFloppySize) {
    platform::Beep();
    platform::ErrorBox(kWrongDensity);
    return GiveUp(n);
  }
  platform::SearchRec first;
  if (FirstEntry(kFloppyRoot, first)) {
    platform::Beep();
    if (platform::ErrorBox(kNotEmpty, platform::MessageButtons::kYesNo) !=
        platform::MessageAnswer::kYes) {
      return GiveUp(n);
    }
    if (ClearFloppy(first) == WalkResult::kFailed) return GiveUp(n);
  }
  if (diskset::CancelRequested) return false;

  diskset::WriteFloppy(n, FullMode ? diskset::FloppyKind::kFull : diskset::FloppyKind::kUpdate,
                       LocalMarkerPath(), kFloppyRoot);
  // A copy that failed is reported once, and the program then ends.
  if (ReportCopyFailure()) platform::App().TerminateAfterFault();

  RestoreNavButtons(n);
  DiskDone[n] = true;
  return true;
}

}  // namespace wizard
