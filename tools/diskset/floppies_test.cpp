// `tabrivant-diskset floppies` as a program: what it does with names in the output folder that
// are not files or that are links, and with a folder that is full or cannot be written. It
// always either writes every image whole or ends with 1, the cause on standard error, leaving
// nothing of its own behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "platform/files/floppy_image.h"
#include "platform/testing/host_folders_posix.h"

#ifndef TABRIVANT_DISKSET_PROGRAM
#error "TABRIVANT_DISKSET_PROGRAM names the tabrivant-diskset program"
#endif

namespace {

namespace fs = std::filesystem;

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteHost(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> FolderNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct ToolRun {
  int exit_code = -1;
  std::string errors;
};

// A disk set packed by the tool in a temporary folder of the test's own, and runs of
// `floppies` on it into OUT.
class FloppiesTool : public ::testing::Test {
 protected:
  FloppiesTool() {
    std::random_device random;
    do {
      root_ = fs::temp_directory_path() /
              ("tabrivant-floppies-" + std::to_string(random()) + "-" + std::to_string(random()));
    } while (!fs::create_directory(root_));
    out_ = root_ / "OUT";
    fs::create_directories(root_ / "files");
    WriteHost(root_ / "files/INSTALL.EXE", "MZ" + std::string(3000, 's'));
    WriteHost(root_ / "files/SCORE.OVR", std::string(9000, 'o'));
    WriteHost(root_ / "files/README.TXT", "Tabrivant 5.0\r\n");
    const std::string files = (root_ / "files").string();
    const std::string pack = std::string(TABRIVANT_DISKSET_PROGRAM) +
                             " pack --version 5.0 --stub '" + files + "/INSTALL.EXE' --out '" +
                             (root_ / "set").string() + "' '" + files + "/SCORE.OVR' '" + files +
                             "/README.TXT' >/dev/null 2>&1";
    packed_ = std::system(pack.c_str()) == 0;
  }
  ~FloppiesTool() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void SetUp() override { ASSERT_TRUE(packed_) << "the tool could not pack the sample set"; }

  // Runs `floppies --update SET OUT`, with a time limit: a run that waits on something ends
  // as a failure, not a hang.
  ToolRun Floppies() {
    const std::string errors = (root_ / "errors.txt").string();
    const std::string command = "timeout 60 " + std::string(TABRIVANT_DISKSET_PROGRAM) +
                                " floppies --update '" + (root_ / "set").string() + "' '" +
                                out_.string() + "' >/dev/null 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    ToolRun run;
    if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.errors = ReadHost(errors);
    return run;
  }
  std::string Image(int n) const { return (out_ / ("DISK" + std::to_string(n) + ".IMG")).string(); }
  void ExpectAllImagesWritten() {
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(Image(n));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Image(n))));
      EXPECT_EQ(fs::file_size(Image(n)), static_cast<std::uintmax_t>(platform::kFloppyImageBytes));
      EXPECT_EQ(platform::OpenFloppyImage(Image(n), 'A')->DiskSize('A'),
                platform::kFloppyDataBytes);
    }
  }

  fs::path root_;
  fs::path out_;
  bool packed_ = false;
};

// A pipe at DISKn.IMG is replaced as a file would be, without waiting on it; a folder there
// cannot be replaced, and the tool says so.
TEST_F(FloppiesTool, ANameThatIsNoFileIsReplacedOrNamedWithTheCause) {
  fs::create_directories(out_);
  ASSERT_EQ(::mkfifo(Image(1).c_str(), 0666), 0);
  ToolRun run = Floppies();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  ExpectAllImagesWritten();

  fs::remove_all(out_);
  fs::create_directories(fs::path(Image(2)) / "INSIDE");
  run = Floppies();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("cannot write " + Image(2) + ": " + std::strerror(EISDIR)),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(FolderNames(out_), (std::set<std::string>{"DISK1.IMG", "DISK2.IMG"}));
}

// Links planted at the image names and at the scratch names of earlier versions: each image
// is made as a new file and renamed into place, so a link is replaced, and what it leads to is
// never written. The images of one run have serial numbers of their own.
TEST_F(FloppiesTool, LinksAtTheImageNamesAreReplacedNeverWrittenThrough) {
  fs::create_directories(out_);
  WriteHost(root_ / "victim-image", "not an image");
  WriteHost(root_ / "victim-partial", "not an image either");
  fs::create_symlink(root_ / "victim-image", Image(3));
  fs::create_symlink(root_ / "victim-partial", out_ / ".DISK2.IMG.partial");
  const ToolRun run = Floppies();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  ExpectAllImagesWritten();
  EXPECT_EQ(ReadHost(root_ / "victim-image"), "not an image");
  EXPECT_EQ(ReadHost(root_ / "victim-partial"), "not an image either");

  std::set<std::string> serials;
  for (int n = 1; n <= 3; ++n) serials.insert(ReadHost(Image(n)).substr(39, 4));
  EXPECT_EQ(serials.size(), 3u);
}

// No room for an image: exit 1 naming the image and the cause, and nothing left behind.
TEST_F(FloppiesTool, NoRoomEndsNamingTheImageAndTheCauseLeavingNothing) {
  platform::testing::SmallTmpfs tmpfs(out_.string(), 2 << 20);
  if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.why();
  tmpfs.FillLeaving(1 << 20);
  const ToolRun run = Floppies();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("cannot write " + Image(1) + ": " + std::strerror(ENOSPC)),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(FolderNames(out_), std::set<std::string>{"FILLER"});
}

// A folder that takes no new file: exit 1 naming the folder and the cause.
TEST_F(FloppiesTool, AFolderThatCannotBeWrittenEndsNamingTheFolderAndTheCause) {
  platform::testing::UnwritableFolder unwritable(out_.string());
  if (!unwritable.ready()) GTEST_SKIP() << unwritable.why();
  const ToolRun run = Floppies();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("cannot make an image in the folder " + out_.string() + ": " +
                            unwritable.cause()),
            std::string::npos)
      << run.errors;
  EXPECT_TRUE(FolderNames(out_).empty());
}

}  // namespace
