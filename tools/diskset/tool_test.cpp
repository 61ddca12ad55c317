// `tabrivant-diskset pack` and `floppies` as programs: what they do with names in the output
// folder that are not files or that are links, and with a folder that is full or cannot be
// written. They always either write every file whole or end with 1, the cause on standard
// error, leaving nothing of their own behind.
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

// A disk set packed by the tool in a temporary folder of the test's own (SET), and runs of
// `pack` and `floppies` into OUT.
class DisksetTool : public ::testing::Test {
 protected:
  DisksetTool() {
    std::random_device random;
    do {
      root_ = fs::temp_directory_path() / ("tabrivant-diskset-tool-" + std::to_string(random()) +
                                           "-" + std::to_string(random()));
    } while (!fs::create_directory(root_));
    out_ = root_ / "OUT";
    fs::create_directories(root_ / "files");
    WriteHost(root_ / "files/INSTALL.EXE", "MZ" + std::string(3000, 's'));
    WriteHost(root_ / "files/SCORE.OVR", std::string(9000, 'o'));
    WriteHost(root_ / "files/README.TXT", "Tabrivant 5.0\r\n");
    packed_ = Pack(root_ / "set").exit_code == 0;
  }
  ~DisksetTool() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void SetUp() override { ASSERT_TRUE(packed_) << "the tool could not pack the sample set"; }

  // Runs `pack` on the sample files into `out`.
  ToolRun Pack(const fs::path& out) {
    const std::string files = (root_ / "files").string();
    return RunTool("pack --version 5.0 --stub '" + files + "/INSTALL.EXE' --out '" + out.string() +
                   "' '" + files + "/SCORE.OVR' '" + files + "/README.TXT'");
  }

  // Runs `floppies --update SET OUT`, or without --update (the full installation floppies).
  ToolRun Floppies(bool update = true) {
    return RunTool(std::string("floppies ") + (update ? "--update '" : "'") +
                   (root_ / "set").string() + "' '" + out_.string() + "'");
  }
  // Runs the tool with `arguments`, with a time limit: a run that waits on something ends as a
  // failure, not a hang.
  ToolRun RunTool(const std::string& arguments) {
    const std::string errors = (root_ / "errors.txt").string();
    const std::string command = "timeout 60 " + std::string(TABRIVANT_DISKSET_PROGRAM) + " " +
                                arguments + " >/dev/null 2>'" + errors + "'";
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

// Links planted at the set's names and at the scratch name of earlier versions: each file is
// made new and renamed into place, so a link is replaced, and what it leads to is never
// written.
TEST_F(DisksetTool, PackReplacesLinksAtItsNamesNeverWritesThroughThem) {
  fs::create_directories(out_);
  WriteHost(root_ / "victim-set", "not a disk set");
  WriteHost(root_ / "victim-partial", "not a disk set either");
  fs::create_symlink(root_ / "victim-set", out_ / "DISK2.BIN");
  fs::create_symlink(root_ / "victim-partial", out_ / ".DISK1.EXE.partial");
  const ToolRun run = Pack(out_);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_TRUE(ReadHost(root_ / "victim-set") == "not a disk set") << "written through DISK2.BIN";
  EXPECT_TRUE(ReadHost(root_ / "victim-partial") == "not a disk set either")
      << "written through .DISK1.EXE.partial";
  for (const char* name : {"DISK1.EXE", "DISK2.BIN", "DISK3.BIN"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out_ / name)));
    EXPECT_TRUE(ReadHost(out_ / name) == ReadHost(root_ / "set" / name)) << "not the set packed";
  }
  EXPECT_EQ(FolderNames(out_),
            (std::set<std::string>{".DISK1.EXE.partial", "DISK1.EXE", "DISK2.BIN", "DISK3.BIN"}));
}

// A folder that takes no new file, one without room, and a folder at DISK2.BIN: exit 1 naming
// the folder or file, the cause and what was written, and no scratch file left.
TEST_F(DisksetTool, PackThatCannotWriteNamesTheCauseAndLeavesNoScratchFile) {
  {
    SCOPED_TRACE("a folder at DISK2.BIN");
    fs::create_directories(out_ / "DISK2.BIN" / "INSIDE");
    const ToolRun run = Pack(out_);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.errors.find("cannot write " + (out_ / "DISK2.BIN").string() + ": " +
                              std::strerror(EISDIR) + "; only DISK1.EXE written"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(FolderNames(out_), (std::set<std::string>{"DISK1.EXE", "DISK2.BIN"}));
  }
  fs::remove_all(out_);
  {
    SCOPED_TRACE("a folder that takes no new file");
    platform::testing::UnwritableFolder unwritable(out_.string());
    if (!unwritable.ready()) GTEST_SKIP() << unwritable.why();
    const ToolRun run = Pack(out_);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.errors.find("cannot write in the folder " + out_.string() + ": " +
                              unwritable.cause() + "; nothing written"),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(FolderNames(out_).empty());
  }
  fs::remove_all(out_);
  {
    SCOPED_TRACE("no room");
    platform::testing::SmallTmpfs tmpfs(out_.string(), 1 << 20);
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.why();
    tmpfs.FillLeaving(0);
    const ToolRun run = Pack(out_);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.errors.find("cannot write " + (out_ / "DISK1.EXE").string() + ": " +
                              std::strerror(ENOSPC) + "; nothing written"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(FolderNames(out_), std::set<std::string>{"FILLER"});
  }
}

// An input that cannot be read ends the run with 1 before anything is written, naming the input
// and the host's cause.
TEST_F(DisksetTool, PackNamesAnInputItCannotRead) {
  const std::string files = (root_ / "files").string();
  const struct {
    const char* what;
    std::string stub, file, error;
  } kCases[] = {
      {"a missing stub", files + "/GONE.EXE", files + "/SCORE.OVR",
       "cannot read the stub " + files + "/GONE.EXE: " + std::strerror(ENOENT)},
      {"a folder as the stub", files, files + "/SCORE.OVR",
       "cannot read the stub " + files + ": it is a folder"},
      {"a missing file", files + "/INSTALL.EXE", files + "/GONE.OVR",
       "cannot read " + files + "/GONE.OVR: " + std::strerror(ENOENT)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = RunTool("pack --version 5.0 --stub '" + c.stub + "' --out '" +
                                out_.string() + "' '" + c.file + "'");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "tabrivant-diskset: " + c.error + "\n");
    EXPECT_FALSE(fs::exists(out_));
  }
}

// A pipe at DISKn.IMG is replaced as a file would be, without waiting on it; a folder there
// cannot be replaced, and the tool says so.
TEST_F(DisksetTool, ANameThatIsNoFileIsReplacedOrNamedWithTheCause) {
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

// Links planted at the image names, at the scratch names of earlier versions and at the name
// of the full floppies' marker file: each image is made as a new file and renamed into place,
// and the marker is made new, so a link is replaced, and what it leads to is never written.
// The images of one run have serial numbers of their own.
TEST_F(DisksetTool, LinksAtTheImageNamesAreReplacedNeverWrittenThrough) {
  fs::create_directories(out_);
  WriteHost(root_ / "victim-image", "not an image");
  WriteHost(root_ / "victim-partial", "not an image either");
  WriteHost(root_ / "victim-marker", "no marker");
  fs::create_symlink(root_ / "victim-image", Image(3));
  fs::create_symlink(root_ / "victim-partial", out_ / ".DISK2.IMG.partial");
  fs::create_symlink(root_ / "victim-marker", out_ / ".DISK.partial");
  const ToolRun run = Floppies(/*update=*/false);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  ExpectAllImagesWritten();
  EXPECT_EQ(ReadHost(root_ / "victim-image"), "not an image");
  EXPECT_EQ(ReadHost(root_ / "victim-partial"), "not an image either");
  EXPECT_EQ(ReadHost(root_ / "victim-marker"), "no marker");

  std::set<std::string> serials;
  for (int n = 1; n <= 3; ++n) serials.insert(ReadHost(Image(n)).substr(39, 4));
  EXPECT_EQ(serials.size(), 3u);
}

// No room for an image: exit 1 naming the image and the cause, and nothing left behind.
TEST_F(DisksetTool, NoRoomEndsNamingTheImageAndTheCauseLeavingNothing) {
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
TEST_F(DisksetTool, AFolderThatCannotBeWrittenEndsNamingTheFolderAndTheCause) {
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
