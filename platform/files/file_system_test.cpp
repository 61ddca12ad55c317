// The file services' contract (platform/files/file_system.h), one suite for every backend: the
// POSIX backend on Linux, the Win32 backend on Windows (run under Wine), and on both the
// in-memory service of the tests (testing/memory_file_system.h), the floppy image service
// (floppy_image.h), and the platform's own service with every drive routed through the drive
// table to a service of its own (drive_table.h). What only one backend does is tested beside it
// (file_system_posix_test.cpp, testing/memory_file_system_test.cpp, floppy_image_test.cpp).
#include "platform/files/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/drive_table.h"
#include "platform/files/floppy_image.h"
#include "platform/files/windows_path.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/native_files_fixture.h"
#include "platform/testing/temp_drives.h"

namespace platform {
namespace {

using testing::MemoryFileSystem;
using testing::TempDrives;
using Names = std::vector<std::string>;

enum class Backend { kNative, kMemory, kImage, kRouted };

void PrintTo(Backend backend, std::ostream* out) {
  switch (backend) {
    case Backend::kNative:
      *out << "the native service";
      break;
    case Backend::kMemory:
      *out << "the memory service";
      break;
    case Backend::kRouted:
      *out << "the native service routing each drive to a memory service";
      break;
    case Backend::kImage:
      *out << "the floppy image service";
      break;
  }
}

constexpr DosDateTime DosDate(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<DosDateTime>(
      (static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day) << 16) |
      static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2));
}

// The drives a run of the suite stands on, with the service under test: C:, D: and A:, each
// empty, and C:\ current. Test files are written and read around the service.
class SuiteDrives {
 public:
  virtual ~SuiteDrives() = default;
  virtual FileSystem& files() = 0;
  // WriteFile and MakeDir make the folders on the way; ReadFile gives nullopt for no file.
  virtual void WriteFile(std::string_view path, std::string_view bytes) = 0;
  virtual std::optional<std::string> ReadFile(std::string_view path) = 0;
  virtual void MakeDir(std::string_view path) = 0;
  // The drive stays, without a medium.
  virtual void RemoveMedium(char letter) = 0;
  // Another medium in the drive, holding one file `name` in its root.
  virtual void InsertOtherMedium(char letter, std::string_view name, std::string_view bytes) = 0;
  virtual void RemoveDrive(char letter) = 0;
  // Writes a file under a path in the root of `letter` spelled in UTF-8, names that no code
  // page may spell among them; false when the service cannot hold such names.
  virtual bool WriteUtf8File(char, std::string_view, std::string_view) { return false; }
  // True where names are stored in upper case whatever case they are given in (FAT's 8.3).
  virtual bool FoldsCase() const { return false; }
  // Makes `path` a link to `target` (paths on these drives; the target need not exist).
  // False when the service cannot hold links.
  virtual bool MakeLink(std::string_view, std::string_view) { return false; }
  // Runs `body` as a user who is not root, where the service has users (temp_drives.h); a
  // service without users runs it as it is.
  virtual TempDrives::AsUser AsOrdinaryUser(const std::function<bool()>& body) {
    return body() ? TempDrives::AsUser::kPassed : TempDrives::AsUser::kFailed;
  }
};

// Host folders behind the native service (temp_drives.h).
class NativeDrives final : public SuiteDrives {
 public:
  FileSystem& files() override { return NativeFiles(); }
  void WriteFile(std::string_view path, std::string_view bytes) override {
    drives_.WriteFile(path, bytes);
  }
  std::optional<std::string> ReadFile(std::string_view path) override {
    return drives_.ReadFile(path);
  }
  void MakeDir(std::string_view path) override { drives_.MakeDir(path); }
  void RemoveMedium(char letter) override {
    drives_.MapDrive(letter, drives_.root() + "/no-medium");
  }
  void InsertOtherMedium(char letter, std::string_view name, std::string_view bytes) override {
    const std::string other = drives_.root() + "/medium" + std::to_string(++media_);
    TempDrives::WriteHostFile(other + "/" + std::string(name), bytes);
    drives_.MapDrive(letter, other);
  }
  void RemoveDrive(char letter) override { drives_.RemoveDrive(letter); }
  bool WriteUtf8File(char letter, std::string_view utf8_path, std::string_view bytes) override {
    TempDrives::WriteUtf8HostFile(drives_.DriveFolder(letter), utf8_path, bytes);
    return true;
  }
  bool MakeLink(std::string_view path, std::string_view target) override {
    return drives_.MakeLink(path, drives_.HostPath(target));
  }
  TempDrives::AsUser AsOrdinaryUser(const std::function<bool()>& body) override {
    return drives_.RunAsOrdinaryUser(body);
  }

 private:
  TempDrives drives_;
  int media_ = 0;
};

// The memory service; its test files carry a date, as host files do.
class MemoryDrives final : public SuiteDrives {
 public:
  static constexpr DosDateTime kFileDate = DosDate(1996, 5, 20, 10, 0, 0);
  static constexpr std::int64_t kFloppySize = 1'457'664;

  MemoryDrives() {
    memory_.AddDrive('C');
    memory_.AddDrive('D');
    memory_.AddDrive('A', kFloppySize);
  }
  FileSystem& files() override { return memory_; }
  void WriteFile(std::string_view path, std::string_view bytes) override {
    ASSERT_TRUE(memory_.WriteFile(path, bytes, kFileDate)) << path;
  }
  std::optional<std::string> ReadFile(std::string_view path) override {
    const std::string* bytes = memory_.FileBytes(path);
    return bytes != nullptr ? std::optional<std::string>(*bytes) : std::nullopt;
  }
  void MakeDir(std::string_view path) override {
    ASSERT_TRUE(memory_.MakeDir(path, kFileDate)) << path;
  }
  void RemoveMedium(char letter) override { memory_.RemoveMedium(letter); }
  void InsertOtherMedium(char letter, std::string_view name, std::string_view bytes) override {
    memory_.AddDrive(letter, kFloppySize);
    WriteFile(std::string{letter, ':', '\\'} + std::string(name), bytes);
  }
  void RemoveDrive(char letter) override { memory_.RemoveDrive(letter); }

 private:
  MemoryFileSystem memory_;
};

// The platform's own service over no host drive but Z:, with C:, D: and A: each put in the
// drive table as a memory service of its own: every service numbers its handles and listings
// from the same start, so the table's mapping is what keeps them apart.
class RoutedDrives final : public SuiteDrives {
 public:
  RoutedDrives() : host_("") {
    for (char letter : {'C', 'D', 'A'}) Insert(letter);
    NativeFiles().SetCurrentDir("C:\\");
  }
  ~RoutedDrives() override {
    for (char letter : {'C', 'D', 'A'}) EjectDrive(letter);
  }
  FileSystem& files() override { return NativeFiles(); }
  void WriteFile(std::string_view path, std::string_view bytes) override {
    ASSERT_TRUE(Of(path).WriteFile(path, bytes, MemoryDrives::kFileDate)) << path;
  }
  std::optional<std::string> ReadFile(std::string_view path) override {
    const std::string* bytes = Of(path).FileBytes(path);
    return bytes != nullptr ? std::optional<std::string>(*bytes) : std::nullopt;
  }
  void MakeDir(std::string_view path) override {
    ASSERT_TRUE(Of(path).MakeDir(path, MemoryDrives::kFileDate)) << path;
  }
  void RemoveMedium(char letter) override { Of(letter).RemoveMedium(letter); }
  void InsertOtherMedium(char letter, std::string_view name, std::string_view bytes) override {
    Of(letter).AddDrive(letter, MemoryDrives::kFloppySize);
    WriteFile(std::string{letter, ':', '\\'} + std::string(name), bytes);
  }
  void RemoveDrive(char letter) override { EjectDrive(letter); }

 private:
  void Insert(char letter) {
    auto memory = std::make_unique<MemoryFileSystem>();
    memory->AddDrive(
        letter, letter == 'A' ? MemoryDrives::kFloppySize : MemoryFileSystem::kDefaultDiskSize);
    InsertDrive(letter, std::move(memory));
  }
  // The memory service in the drive of `path` (a full path: the tests' own hands use them).
  MemoryFileSystem& Of(std::string_view path) { return Of(path.front()); }
  MemoryFileSystem& Of(char letter) {
    return *static_cast<MemoryFileSystem*>(DriveService(letter));
  }

  TempDrives host_;  // no host drive of its own: Z: is the host's "/"
};

// Floppy images in C:, D: and A:, each its own image service behind a small router that sends
// each call to the drive its path or handle names. Test files are written through the services.
class ImageDrives final : public SuiteDrives {
 public:
  static constexpr DosDateTime kFileDate = DosDate(1996, 5, 20, 10, 0, 0);

  ImageDrives() {
    // A folder of this run's own: tests of several processes run at once, so the name is
    // drawn at random and taken only when it did not exist yet.
    std::random_device random;
    do {
      folder_ = std::filesystem::temp_directory_path() /
                ("tabrivant-images-" + std::to_string(random()) + "-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(folder_));
    for (char letter : {'C', 'D', 'A'}) Insert(letter, std::string(1, letter));
  }
  ~ImageDrives() override {
    std::error_code ignored;
    router_.drives = {};
    std::filesystem::remove_all(folder_, ignored);
  }
  FileSystem& files() override { return router_; }
  void WriteFile(std::string_view path, std::string_view bytes) override {
    const std::string text(path);
    // The folders on the way.
    for (std::size_t at = text.find('\\', 3); at != std::string::npos;
         at = text.find('\\', at + 1)) {
      router_.CreateDir(text.substr(0, at));
    }
    const int handle = router_.Create(text);
    ASSERT_GE(handle, 0) << path;
    EXPECT_EQ(router_.Write(handle, bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    EXPECT_TRUE(router_.SetFileDate(handle, kFileDate));
    EXPECT_TRUE(router_.Close(handle));
  }
  std::optional<std::string> ReadFile(std::string_view path) override {
    const int handle = router_.OpenRead(std::string(path));
    if (handle < 0) return std::nullopt;
    std::string bytes;
    char buffer[512];
    for (int got; (got = router_.Read(handle, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, got);
    router_.Close(handle);
    return bytes;
  }
  void MakeDir(std::string_view path) override {
    const std::string text = std::string(path) + "\\";
    for (std::size_t at = text.find('\\', 3); at != std::string::npos;
         at = text.find('\\', at + 1)) {
      router_.CreateDir(text.substr(0, at));
    }
    ASSERT_EQ(router_.GetAttr(std::string(path)), kAttrDirectory) << path;
  }
  void RemoveMedium(char letter) override {
    Slot(letter) = OpenFloppyImage((folder_ / "no-medium.img").string(), letter);
  }
  void InsertOtherMedium(char letter, std::string_view name, std::string_view bytes) override {
    Insert(letter, "medium" + std::to_string(++media_));
    WriteFile(std::string{letter, ':', '\\'} + std::string(name), bytes);
  }
  void RemoveDrive(char letter) override { Slot(letter).reset(); }
  bool FoldsCase() const override { return true; }

 private:
  // Sends each call to the service of the drive it names; handles and listings carry the drive
  // in their number (the service's number times 26 plus the drive's index).
  struct Router final : FileSystem {
    std::array<std::unique_ptr<FileSystem>, 26> drives;
    char current = 'C';

    FileSystem* Of(char letter) {
      letter = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
      return letter >= 'A' && letter <= 'Z' ? drives[static_cast<std::size_t>(letter - 'A')].get()
                                            : nullptr;
    }
    FileSystem* Route(const std::string& path) { return Of(DriveOf(path, current)); }
    static int Encode(int number, char letter) {
      return number < 0 ? number : number * 26 + (letter - 'A');
    }
    // The service and its own number for `number`, or nullptr.
    FileSystem* Decode(int number, int& inner) {
      if (number < 0) return nullptr;
      inner = number / 26;
      return drives[static_cast<std::size_t>(number % 26)].get();
    }
    char Letter(const std::string& path) {
      const char letter = DriveOf(path, current);
      return static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
    }

    int OpenRead(const std::string& path) override {
      FileSystem* fs = Route(path);
      return fs == nullptr ? -1 : Encode(fs->OpenRead(path), Letter(path));
    }
    int OpenReadWrite(const std::string& path) override {
      FileSystem* fs = Route(path);
      return fs == nullptr ? -1 : Encode(fs->OpenReadWrite(path), Letter(path));
    }
    int Create(const std::string& path) override {
      FileSystem* fs = Route(path);
      return fs == nullptr ? -1 : Encode(fs->Create(path), Letter(path));
    }
    int CreateNew(const std::string& path) override {
      FileSystem* fs = Route(path);
      return fs == nullptr ? -1 : Encode(fs->CreateNew(path), Letter(path));
    }
    std::int64_t Seek(int handle, std::int64_t offset) override {
      int inner = 0;
      FileSystem* fs = Decode(handle, inner);
      return fs == nullptr ? -1 : fs->Seek(inner, offset);
    }
    int Read(int handle, void* buffer, int count) override {
      int inner = 0;
      FileSystem* fs = Decode(handle, inner);
      return fs == nullptr ? -1 : fs->Read(inner, buffer, count);
    }
    int Write(int handle, const void* buffer, int count) override {
      int inner = 0;
      FileSystem* fs = Decode(handle, inner);
      return fs == nullptr ? -1 : fs->Write(inner, buffer, count);
    }
    bool Close(int handle) override {
      int inner = 0;
      FileSystem* fs = Decode(handle, inner);
      return fs != nullptr && fs->Close(inner);
    }
    DosDateTime GetFileDate(int handle) override {
      int inner = 0;
      FileSystem* fs = Decode(handle, inner);
      return fs == nullptr ? kNoDate : fs->GetFileDate(inner);
    }
    bool SetFileDate(int handle, DosDateTime date) override {
      int inner = 0;
      FileSystem* fs = Decode(handle, inner);
      return fs != nullptr && fs->SetFileDate(inner, date);
    }
    int GetFileAttr(int handle) override {
      int inner = 0;
      FileSystem* fs = Decode(handle, inner);
      return fs == nullptr ? -1 : fs->GetFileAttr(inner);
    }
    std::int64_t GetFileSize(int handle) override {
      int inner = 0;
      FileSystem* fs = Decode(handle, inner);
      return fs == nullptr ? -1 : fs->GetFileSize(inner);
    }
    bool FileExists(const std::string& path) override {
      FileSystem* fs = Route(path);
      return fs != nullptr && fs->FileExists(path);
    }
    bool DeleteFile(const std::string& path) override {
      FileSystem* fs = Route(path);
      return fs != nullptr && fs->DeleteFile(path);
    }
    bool CreateDir(const std::string& path) override {
      FileSystem* fs = Route(path);
      return fs != nullptr && fs->CreateDir(path);
    }
    bool RemoveDir(const std::string& path) override {
      FileSystem* fs = Route(path);
      return fs != nullptr && fs->RemoveDir(path);
    }
    int GetAttr(const std::string& path) override {
      FileSystem* fs = Route(path);
      return fs == nullptr ? -1 : fs->GetAttr(path);
    }
    bool SetAttr(const std::string& path, int attr) override {
      FileSystem* fs = Route(path);
      return fs != nullptr && fs->SetAttr(path, attr);
    }
    int FindFirst(const std::string& pattern, int mask, SearchRec& rec) override {
      rec.handle = -1;
      FileSystem* fs = Route(pattern);
      if (fs == nullptr) return kErrorPathNotFound;
      const int code = fs->FindFirst(pattern, mask, rec);
      rec.handle = Encode(rec.handle, Letter(pattern));
      return code;
    }
    int FindNext(SearchRec& rec) override {
      const int outer = rec.handle;
      int inner = 0;
      FileSystem* fs = Decode(outer, inner);
      if (fs == nullptr) return kErrorInvalidHandle;
      rec.handle = inner;
      const int code = fs->FindNext(rec);
      rec.handle = outer;
      return code;
    }
    void FindClose(SearchRec& rec) override {
      int inner = 0;
      if (FileSystem* fs = Decode(rec.handle, inner)) {
        rec.handle = inner;
        fs->FindClose(rec);
      }
      rec.handle = -1;
    }
    std::int64_t DiskSize(char drive) override {
      FileSystem* fs = Of(drive);
      return fs == nullptr ? -1 : fs->DiskSize(drive);
    }
    std::string GetCurrentDir() override { return GetDriveDir(current); }
    std::string GetDriveDir(char drive) override {
      FileSystem* fs = Of(drive);
      return fs == nullptr ? "" : fs->GetDriveDir(drive);
    }
    bool SetCurrentDir(const std::string& path) override {
      FileSystem* fs = Route(path);
      if (fs == nullptr || !fs->SetCurrentDir(path)) return false;
      current = Letter(path);
      return true;
    }
    std::string ProgramPath() override { return ""; }
  };

  std::unique_ptr<FileSystem>& Slot(char letter) {
    const char upper =
        static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
    return router_.drives[static_cast<std::size_t>(upper - 'A')];
  }
  void Insert(char letter, const std::string& name) {
    const std::string path = (folder_ / (name + ".IMG")).string();
    ASSERT_TRUE(WriteBlankFloppyImage(path)) << path;
    Slot(letter) = OpenFloppyImage(path, letter);
  }

  std::filesystem::path folder_;
  Router router_;
  int media_ = 0;
};

std::unique_ptr<SuiteDrives> MakeDrives(Backend backend) {
  if (backend == Backend::kMemory) return std::make_unique<MemoryDrives>();
  if (backend == Backend::kRouted) return std::make_unique<RoutedDrives>();
  if (backend == Backend::kImage) return std::make_unique<ImageDrives>();
  return std::make_unique<NativeDrives>();
}

class FilesTest : public ::testing::TestWithParam<Backend>, protected testing::FileServiceHelpers {
 protected:
  FilesTest() : FilesTest(MakeDrives(GetParam())) {}

  // Names of a listing: "." and ".." first as listed, the others sorted (the order of a
  // listing is the file system's).
  Names List(const std::string& pattern, int mask = kAttrAnyFile) {
    Names names = Listing(pattern, mask);
    const auto others = std::find_if(names.begin(), names.end(), [](const std::string& name) {
      return name != "." && name != "..";
    });
    std::sort(others, names.end());
    return names;
  }
  // The name a file given `name` is listed under.
  std::string Stored(const std::string& name) const {
    return drives_.FoldsCase() ? AsciiUpper(name) : name;
  }
  // `names` as a listing of files made with them shows them, in List's order.
  Names Shown(Names names) const {
    for (std::string& name : names) name = Stored(name);
    const auto others = std::find_if(names.begin(), names.end(), [](const std::string& name) {
      return name != "." && name != "..";
    });
    std::sort(others, names.end());
    return names;
  }

  // What the host's file system keeps of the attributes, found on probes on C:. Windows and
  // the memory service keep every bit; the POSIX backend keeps hidden, system and archive only
  // where the host has extended attributes; Wine keeps hidden and system, no archive bit (a
  // file has it, a folder has not) and no read-only folders.
  void SetUp() override {
    drives_.WriteFile("C:\\PROBE.TXT", "");
    drives_.MakeDir("C:\\PROBE");
    hidden_kept_ = files_.SetAttr("C:\\PROBE.TXT", kAttrHidden) &&
                   (files_.GetAttr("C:\\PROBE.TXT") & kAttrHidden) != 0;
    archive_kept_ = files_.SetAttr("C:\\PROBE.TXT", 0) && files_.GetAttr("C:\\PROBE.TXT") == 0 &&
                    files_.SetAttr("C:\\PROBE", kAttrArchive) &&
                    files_.GetAttr("C:\\PROBE") == (kAttrDirectory | kAttrArchive);
    read_only_folders_ = files_.SetAttr("C:\\PROBE", kAttrReadOnly) &&
                         (files_.GetAttr("C:\\PROBE") & kAttrReadOnly) != 0;
    ASSERT_TRUE(files_.SetAttr("C:\\PROBE", 0));
    ASSERT_TRUE(files_.RemoveDir("C:\\PROBE"));
    ASSERT_TRUE(files_.SetAttr("C:\\PROBE.TXT", 0));
    ASSERT_TRUE(files_.DeleteFile("C:\\PROBE.TXT"));
  }

  // The attributes a file or folder set to `attr` reports on this host.
  int Reported(int attr) const {
    const bool folder = (attr & kAttrDirectory) != 0;
    // Where the archive bit is not kept, a file has it and a folder has not.
    if (!archive_kept_) attr = folder ? attr & ~kAttrArchive : attr | kAttrArchive;
    if (folder && !read_only_folders_) attr &= ~kAttrReadOnly;
    return attr;
  }

  bool hidden_kept_ = false;
  bool archive_kept_ = false;
  bool read_only_folders_ = false;

 private:
  explicit FilesTest(std::unique_ptr<SuiteDrives> drives)
      : FileServiceHelpers(drives->files()), owned_(std::move(drives)) {}

  std::unique_ptr<SuiteDrives> owned_;

 protected:
  SuiteDrives& drives_ = *owned_;
};

// ---- Paths -----------------------------------------------------------------------------------

TEST_P(FilesTest, ResolvesPathsAsWindowsDoes) {
  drives_.WriteFile("C:\\TABRIVAN\\SCORE.OVR", "score");
  drives_.WriteFile("D:\\DATA.BIN", "data");
  static const struct {
    const char* path;
    const char* bytes;
  } cases[] = {
      {"C:\\TABRIVAN\\SCORE.OVR", "score"},
      {"c:/tabrivan/score.ovr", "score"},
      {"C:\\..\\..\\TABRIVAN\\SCORE.OVR", "score"},  // never above the root
      {"C:\\TABRIVAN\\..\\TABRIVAN\\.\\SCORE.OVR", "score"},
      {"C:\\TABRIVAN\\SCORE.OVR.", "score"},  // a trailing dot is dropped
      {"D:\\data.bin", "data"},
      {"\\TABRIVAN\\SCORE.OVR", "score"},  // C:\ is current
      {"TABRIVAN\\SCORE.OVR", "score"},
      {"C:TABRIVAN\\SCORE.OVR", "score"},
      {"E:\\TABRIVAN\\SCORE.OVR", "<none>"},    // no such drive
      {"C:\\TABRIVAN\\SCORE.OVR\\", "<none>"},  // a file named as a folder
  };
  for (const auto& c : cases) EXPECT_EQ(ReadThrough(c.path), c.bytes) << c.path;
  // A new file keeps the case it is given; writing an existing one keeps its name.
  ASSERT_TRUE(WriteThrough("C:\\TABRIVAN\\NewFile.Dat", "x"));
  ASSERT_TRUE(WriteThrough("C:\\TABRIVAN\\NEWFILE.DAT", "y"));
  EXPECT_EQ(List("C:\\TABRIVAN\\*.DAT"), Shown({"NewFile.Dat"}));
  EXPECT_EQ(ReadThrough("C:\\tabrivan\\newfile.dat"), "y");
}

TEST_P(FilesTest, ProgramPathIsTheRunningTestProgram) {
  if (GetParam() == Backend::kMemory) {
    GTEST_SKIP() << "the memory service holds no program file: its ProgramPath is the test's";
  }
  if (GetParam() == Backend::kImage) {
    GTEST_SKIP() << "the running program is on no diskette: an image's ProgramPath is \"\"";
  }
  const std::string path = files_.ProgramPath();
  ASSERT_GE(path.size(), 4u);
  EXPECT_EQ(path.substr(1, 2), ":\\") << path;
  EXPECT_NE(path.find("tabrivant_tests"), std::string::npos) << path;
  EXPECT_TRUE(files_.FileExists(path)) << path;
}

// A folder and a file whose host names the code page cannot spell are listed by short 8.3
// aliases, and every path through the aliases reaches them, in any case.
TEST_P(FilesTest, ReachesNamesTheCodePageCannotSpellByTheirShortNames) {
  // "Загрузки\отчёт.txt"
  constexpr std::string_view kFolder =
      "\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8";
  constexpr std::string_view kFile = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt";
  if (!drives_.WriteUtf8File('C', std::string(kFolder) + "/" + std::string(kFile), "report")) {
    GTEST_SKIP() << "this service's names are code page texts (8.3 on an image): none is out of "
                    "its reach";
  }
  drives_.WriteFile("C:\\PLAIN.TXT", "plain");
  const auto is_short_name = [](const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::size_t base = std::min(dot, name.size());
    return base >= 1 && base <= 8 && (dot == std::string::npos || name.size() - dot - 1 <= 3) &&
           name.find_first_of("?*\\/:\"<>| ") == std::string::npos &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };

  const Names root = List("C:\\*.*");
  ASSERT_EQ(root.size(), 2u) << ::testing::PrintToString(root);
  const std::string folder = root[0] == "PLAIN.TXT" ? root[1] : root[0];
  EXPECT_NE(folder, "PLAIN.TXT");
  EXPECT_TRUE(is_short_name(folder)) << folder;
  EXPECT_EQ(files_.GetAttr("C:\\" + folder) & kAttrDirectory, kAttrDirectory) << folder;

  const Names inside = List("C:\\" + folder + "\\*.*");
  ASSERT_EQ(inside.size(), 3u) << ::testing::PrintToString(inside);  // ".", ".." and the file
  const std::string file = inside[2];
  EXPECT_TRUE(is_short_name(file)) << file;
  EXPECT_EQ(AsciiUpper(file.substr(file.find('.'))), ".TXT") << file;

  const std::string path = "C:\\" + folder + "\\" + file;
  EXPECT_EQ(ReadThrough(path), "report");
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  EXPECT_EQ(ReadThrough(lower), "report");
  EXPECT_TRUE(files_.FileExists(path));
  EXPECT_EQ(List(path), Names{file});  // the alias as a listing's one name
  // The aliases stay: listed again, they are the same.
  EXPECT_EQ(List("C:\\*.*"), root);
  EXPECT_EQ(List("C:\\" + folder + "\\*.*"), inside);

  // A path built on the folder's alias makes files in it and can be the current folder.
  ASSERT_TRUE(WriteThrough("C:\\" + folder + "\\NEW.DAT", "new"));
  EXPECT_EQ(drives_.ReadFile("C:\\PLAIN.TXT"), "plain");
  EXPECT_EQ(ReadThrough("C:\\" + folder + "\\new.dat"), "new");
  ASSERT_TRUE(files_.SetCurrentDir("C:\\" + folder));
  EXPECT_TRUE(EqualsIgnoringCase(files_.GetCurrentDir(), "C:\\" + folder))
      << files_.GetCurrentDir();
  EXPECT_EQ(ReadThrough(file), "report");
}

// ---- Files: open, create, read, write ------------------------------------------------------

TEST_P(FilesTest, ReadsWritesAndSeeks) {
  ASSERT_TRUE(WriteThrough("C:\\DATA.BIN", "0123456789"));
  const int handle = files_.OpenReadWrite("C:\\DATA.BIN");
  ASSERT_GE(handle, 0);
  char buffer[8] = {};
  EXPECT_EQ(files_.Seek(handle, 7), 7);
  EXPECT_EQ(files_.Read(handle, buffer, 8), 3);  // fewer at the end of the file
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(files_.Read(handle, buffer, 8), 0);
  EXPECT_EQ(files_.Seek(handle, 2), 2);
  EXPECT_EQ(files_.Write(handle, "ab", 2), 2);
  EXPECT_EQ(files_.Seek(handle, -1), -1);
  // A write past the end fills the gap with zeros; each read goes on where the last call ended.
  EXPECT_EQ(files_.Seek(handle, 12), 12);
  EXPECT_EQ(files_.Write(handle, "z", 1), 1);
  EXPECT_EQ(files_.Seek(handle, 9), 9);
  EXPECT_EQ(files_.Read(handle, buffer, 2), 2);
  EXPECT_EQ(files_.Read(handle, buffer + 2, 6), 2);
  EXPECT_EQ(std::string(buffer, 4), std::string("9\0\0z", 4));
  EXPECT_TRUE(files_.Close(handle));
  EXPECT_EQ(drives_.ReadFile("C:\\DATA.BIN"), std::string("01ab456789\0\0z", 13));
  // Create empties an existing file, which then carries the archive bit alone, as a new one.
  ASSERT_TRUE(files_.SetAttr("C:\\DATA.BIN", 0));
  const int again = files_.Create("C:\\data.bin");
  ASSERT_GE(again, 0);
  EXPECT_TRUE(files_.Close(again));
  EXPECT_EQ(drives_.ReadFile("C:\\DATA.BIN"), "");
  EXPECT_EQ(files_.GetAttr("C:\\DATA.BIN"), kAttrArchive);
  ASSERT_TRUE(WriteThrough("C:\\NEW.BIN", ""));
  EXPECT_EQ(files_.GetAttr("C:\\NEW.BIN"), kAttrArchive);
}

TEST_P(FilesTest, RefusesWhatIsNoFileOrNoHandle) {
  drives_.MakeDir("C:\\FOLDER");
  drives_.WriteFile("C:\\FILE", "x");
  for (const char* path : {"C:\\FOLDER", "C:\\", "C:\\MISSING", "C:\\FILE\\X", "C:\\NO\\FILE",
                           "C:\\A*.TXT", "E:\\FILE"}) {
    EXPECT_LT(files_.OpenRead(path), 0) << path;
    EXPECT_LT(files_.OpenReadWrite(path), 0) << path;
    EXPECT_FALSE(files_.FileExists(path)) << path;
  }
  for (const char* path : {"C:\\FOLDER", "C:\\", "C:\\NO\\FILE", "C:\\FILE\\", "E:\\FILE"}) {
    EXPECT_LT(files_.Create(path), 0) << path;
  }
  EXPECT_TRUE(files_.FileExists("C:\\FILE"));

  // Numbers the backend did not hand out are no handles, not even 0, 1 and 2.
  char byte = 0;
  for (int handle : {-1, 0, 1, 2, 9999}) {
    EXPECT_EQ(files_.Read(handle, &byte, 1), -1) << handle;
    EXPECT_EQ(files_.Write(handle, &byte, 1), -1) << handle;
    EXPECT_EQ(files_.Seek(handle, 0), -1) << handle;
    EXPECT_EQ(files_.GetFileDate(handle), kNoDate) << handle;
    EXPECT_FALSE(files_.Close(handle)) << handle;
  }
  const int handle = files_.OpenRead("C:\\FILE");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(files_.Write(handle, "y", 1), -1);  // opened for reading only
  EXPECT_EQ(files_.Read(handle, &byte, -1), -1);
  EXPECT_TRUE(files_.Close(handle));
  EXPECT_FALSE(files_.Close(handle));
}

TEST_P(FilesTest, MakesAndRemovesFolders) {
  EXPECT_TRUE(files_.CreateDir("C:\\NEW"));
  EXPECT_FALSE(files_.CreateDir("C:\\new"));  // exists, whatever the case
  EXPECT_FALSE(files_.CreateDir("C:\\NO\\DEEPER"));
  EXPECT_FALSE(files_.CreateDir("C:\\"));
  EXPECT_EQ(files_.GetAttr("C:\\NEW"), kAttrDirectory);
  EXPECT_FALSE(files_.FileExists("C:\\NEW"));
  ASSERT_TRUE(WriteThrough("C:\\NEW\\F", "x"));
  EXPECT_FALSE(files_.RemoveDir("C:\\NEW"));   // not empty
  EXPECT_FALSE(files_.DeleteFile("C:\\NEW"));  // a folder is no file
  EXPECT_TRUE(files_.DeleteFile("C:\\NEW\\F"));
  EXPECT_FALSE(files_.DeleteFile("C:\\NEW\\F"));
  EXPECT_FALSE(files_.RemoveDir("C:\\"));
  EXPECT_TRUE(files_.RemoveDir("C:\\NEW\\"));
  EXPECT_EQ(files_.GetAttr("C:\\NEW"), -1);
}

// ---- Attributes and the read-only rules ------------------------------------------------------

TEST_P(FilesTest, ReadOnlyKeepsAFileAsItIs) {
  drives_.WriteFile("C:\\RO.TXT", "keep");
  ASSERT_TRUE(files_.SetAttr("C:\\RO.TXT", kAttrReadOnly | kAttrArchive));
  EXPECT_EQ(files_.GetAttr("C:\\RO.TXT"), kAttrReadOnly | kAttrArchive);
  EXPECT_LT(files_.OpenReadWrite("C:\\RO.TXT"), 0);
  EXPECT_LT(files_.Create("C:\\RO.TXT"), 0);
  EXPECT_FALSE(files_.DeleteFile("C:\\RO.TXT"));
  const int reader = files_.OpenRead("C:\\RO.TXT");
  EXPECT_GE(reader, 0);
  files_.Close(reader);
  EXPECT_EQ(drives_.ReadFile("C:\\RO.TXT"), "keep");

  // Cleared, each works again.
  ASSERT_TRUE(files_.SetAttr("C:\\RO.TXT", kAttrArchive));
  const int writer = files_.OpenReadWrite("C:\\RO.TXT");
  EXPECT_GE(writer, 0);
  files_.Close(writer);
  EXPECT_TRUE(files_.DeleteFile("C:\\RO.TXT"));
}

TEST_P(FilesTest, ReadOnlyKeepsAFolder) {
  if (!read_only_folders_) GTEST_SKIP() << "this host keeps no read-only folders";
  drives_.MakeDir("C:\\ROFOLDER");
  ASSERT_TRUE(files_.SetAttr("C:\\ROFOLDER", kAttrReadOnly | kAttrDirectory));
  EXPECT_EQ(files_.GetAttr("C:\\ROFOLDER"), kAttrReadOnly | kAttrDirectory);
  EXPECT_FALSE(files_.RemoveDir("C:\\ROFOLDER"));
  ASSERT_TRUE(files_.SetAttr("C:\\ROFOLDER", kAttrDirectory | kAttrArchive));
  EXPECT_TRUE(files_.RemoveDir("C:\\ROFOLDER"));
}

// Files and folders are made and deleted inside a read-only folder as inside any other; the
// folder itself stays read-only and cannot be removed. Run as an ordinary user: root passes
// every permission, and would show nothing.
TEST_P(FilesTest, ReadOnlyFolderTakesNewAndDeletedNames) {
  if (!read_only_folders_) GTEST_SKIP() << "this host keeps no read-only folders";
  drives_.MakeDir("A:\\RO\\SUB");
  drives_.WriteFile("A:\\RO\\FILE.TXT", "old");
  ASSERT_TRUE(files_.SetAttr("A:\\RO", kAttrReadOnly | kAttrDirectory));
  const TempDrives::AsUser outcome = drives_.AsOrdinaryUser([&] {
    EXPECT_TRUE(files_.DeleteFile("A:\\RO\\FILE.TXT"));
    EXPECT_TRUE(WriteThrough("A:\\RO\\NEW.TXT", "new"));
    EXPECT_TRUE(files_.CreateDir("A:\\RO\\MADE"));
    EXPECT_TRUE(files_.RemoveDir("A:\\RO\\MADE"));
    EXPECT_TRUE(files_.RemoveDir("A:\\RO\\SUB"));
    EXPECT_EQ(Listing("A:\\RO\\*.*", 0), Names{"NEW.TXT"});
    EXPECT_EQ(files_.GetAttr("A:\\RO"), Reported(kAttrReadOnly | kAttrDirectory));
    EXPECT_TRUE(files_.DeleteFile("A:\\RO\\NEW.TXT"));
    EXPECT_FALSE(files_.RemoveDir("A:\\RO"));  // its own read-only attribute holds
    EXPECT_TRUE(files_.SetAttr("A:\\RO", kAttrDirectory));
    EXPECT_TRUE(files_.RemoveDir("A:\\RO"));
    return !::testing::Test::HasFailure();
  });
  if (outcome == TempDrives::AsUser::kNoUser) GTEST_SKIP() << "no ordinary user to run as";
  EXPECT_EQ(outcome, TempDrives::AsUser::kPassed) << "as an ordinary user, see above";
}

// A link as the last name of a path is a name of its own: listed and reported as a link,
// deleted as itself, replaced by Create, never given attributes; what it leads to, here on
// another drive, is never changed. Links on the way are followed.
TEST_P(FilesTest, LinksAreNamesOfTheirOwn) {
  drives_.WriteFile("D:\\OUTSIDE\\KEEP.TXT", "keep");
  drives_.WriteFile("D:\\OUTSIDE\\TARGET.TXT", "target");
  drives_.WriteFile("D:\\OUTSIDE\\FOLDER\\INNER.TXT", "inner");
  if (!drives_.MakeLink("A:\\TODIR", "D:\\OUTSIDE")) {
    GTEST_SKIP() << "this service holds no links (the memory service has none; Wine keeps "
                    "host links as what they lead to)";
  }
  ASSERT_TRUE(drives_.MakeLink("A:\\TOFILE", "D:\\OUTSIDE\\KEEP.TXT"));
  ASSERT_TRUE(drives_.MakeLink("A:\\NEW.TXT", "D:\\OUTSIDE\\TARGET.TXT"));
  ASSERT_TRUE(drives_.MakeLink("A:\\DANGLING", "D:\\NOWHERE.TXT"));
  ASSERT_TRUE(files_.SetAttr("D:\\OUTSIDE\\KEEP.TXT", kAttrReadOnly | kAttrArchive));
  const int keep_attr = files_.GetAttr("D:\\OUTSIDE\\KEEP.TXT");

  // Listed, and reported, as links: a folder link with the folder bit.
  static const struct {
    const char* name;
    int attr;
  } kLinks[] = {
      {"TODIR", kAttrReparsePoint | kAttrDirectory},
      {"TOFILE", kAttrReparsePoint},
      {"NEW.TXT", kAttrReparsePoint},
      {"DANGLING", kAttrReparsePoint},
  };
  std::map<std::string, int> listed;
  SearchRec rec;
  for (int code = files_.FindFirst("A:\\*.*", kAttrAnyFile, rec); code == 0;
       code = files_.FindNext(rec)) {
    listed[rec.name] = rec.attr;
  }
  files_.FindClose(rec);
  EXPECT_EQ(listed.size(), std::size(kLinks));
  for (const auto& link : kLinks) {
    const std::string path = std::string("A:\\") + link.name;
    const int kinds = kAttrReparsePoint | kAttrDirectory;
    EXPECT_EQ(listed[link.name] & kinds, link.attr) << link.name;
    EXPECT_EQ(files_.GetAttr(path) & kinds, link.attr) << link.name;
    // Never given attributes, nor is what it leads to.
    EXPECT_FALSE(files_.SetAttr(path, kAttrHidden)) << link.name;
  }
  EXPECT_EQ(files_.GetAttr("D:\\OUTSIDE\\KEEP.TXT"), keep_attr);
  EXPECT_EQ(files_.GetAttr("D:\\OUTSIDE"), Reported(kAttrDirectory));

  // Followed on the way, and for reading.
  EXPECT_EQ(ReadThrough("A:\\TODIR\\FOLDER\\INNER.TXT"), "inner");
  EXPECT_EQ(ReadThrough("A:\\TOFILE"), "keep");

  // CreateNew counts a link, dangling or not, as a name taken; Create replaces it with a new
  // file.
  EXPECT_EQ(files_.CreateNew("A:\\new.txt"), kNameTaken);
  EXPECT_EQ(files_.CreateNew("A:\\DANGLING"), kNameTaken);
  EXPECT_EQ(files_.CreateNew("A:\\TODIR"), kNameTaken);
  EXPECT_TRUE(WriteThrough("A:\\new.txt", "new"));
  EXPECT_TRUE(WriteThrough("A:\\DANGLING", "was dangling"));
  EXPECT_EQ(drives_.ReadFile("D:\\OUTSIDE\\TARGET.TXT"), "target");
  EXPECT_EQ(drives_.ReadFile("D:\\NOWHERE.TXT"), std::nullopt);
  EXPECT_EQ(files_.GetAttr("A:\\NEW.TXT"), Reported(kAttrArchive));
  EXPECT_EQ(ReadThrough("A:\\NEW.TXT"), "new");

  // Deleted as themselves: a folder link by RemoveDir only, a file link by DeleteFile only.
  EXPECT_FALSE(files_.DeleteFile("A:\\TODIR"));
  EXPECT_FALSE(files_.RemoveDir("A:\\TOFILE"));
  EXPECT_TRUE(files_.RemoveDir("A:\\TODIR"));
  EXPECT_TRUE(files_.DeleteFile("A:\\TOFILE"));
  EXPECT_EQ(List("A:\\*.*"), (Names{"DANGLING", "NEW.TXT"}));
  EXPECT_EQ(drives_.ReadFile("D:\\OUTSIDE\\KEEP.TXT"), "keep");
  EXPECT_EQ(drives_.ReadFile("D:\\OUTSIDE\\FOLDER\\INNER.TXT"), "inner");
  EXPECT_EQ(files_.GetAttr("D:\\OUTSIDE\\KEEP.TXT"), keep_attr);
  ASSERT_TRUE(files_.SetAttr("D:\\OUTSIDE\\KEEP.TXT", kAttrArchive));
}

TEST_P(FilesTest, AttributesRoundTrip) {
  drives_.WriteFile("C:\\F", "x");
  drives_.MakeDir("C:\\D");
  EXPECT_EQ(files_.GetAttr("C:\\F"), kAttrArchive);  // a new file
  EXPECT_EQ(files_.GetAttr("C:\\D"), kAttrDirectory);
  if (!hidden_kept_) GTEST_SKIP() << "this host keeps no hidden bit";
  static const struct {
    const char* path;
    int set;
    int get;
  } cases[] = {
      {"C:\\F", kAttrArchive, kAttrArchive},
      {"C:\\F", 0, 0},
      {"C:\\F", kAttrHidden | kAttrArchive, kAttrHidden | kAttrArchive},
      {"C:\\F", kAttrSystem | kAttrHidden, kAttrSystem | kAttrHidden},
      {"C:\\F", kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive, 39},
      {"C:\\F", kAttrArchive | kAttrDirectory | kAttrVolume, kAttrArchive},
      {"C:\\D", kAttrDirectory, kAttrDirectory},
      {"C:\\D", kAttrDirectory | kAttrArchive, kAttrDirectory | kAttrArchive},
      {"C:\\D", kAttrHidden | kAttrReadOnly, kAttrDirectory | kAttrHidden | kAttrReadOnly},
      {"C:\\D", 0, kAttrDirectory},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(files_.SetAttr(c.path, c.set)) << c.path << " " << c.set;
    EXPECT_EQ(files_.GetAttr(c.path), Reported(c.get)) << c.path << " " << c.set;
    if (std::string_view(c.path) == "C:\\F") {
      // The same bits through an open handle, read-only ones included.
      const int h = files_.OpenRead(c.path);
      EXPECT_EQ(files_.GetFileAttr(h), Reported(c.get)) << c.set;
      files_.Close(h);
    }
  }
  ASSERT_TRUE(files_.SetAttr("C:\\D", 0));
  EXPECT_FALSE(files_.SetAttr("C:\\MISSING", kAttrArchive));
  EXPECT_EQ(files_.GetAttr("C:\\MISSING"), -1);
}

// CreateNew makes a file only under a name its folder holds in no spelling, and leaves
// whatever holds the name as it was; the size of an open file follows its writes.
TEST_P(FilesTest, CreateNewTakesOnlyAFreeName) {
  drives_.WriteFile("C:\\WORK\\OLD.TXT", "old bytes");
  drives_.MakeDir("C:\\WORK\\SUB");
  ASSERT_TRUE(files_.SetAttr("C:\\WORK\\OLD.TXT", kAttrReadOnly | kAttrArchive));
  for (const char* taken :
       {"C:\\WORK\\OLD.TXT", "C:\\work\\old.txt", "C:\\WORK\\SUB", "C:\\WORK\\sub"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(files_.CreateNew(taken), kNameTaken);
  }
  EXPECT_EQ(drives_.ReadFile("C:\\WORK\\OLD.TXT"), "old bytes");
  EXPECT_EQ(files_.GetAttr("C:\\WORK\\OLD.TXT"), Reported(kAttrReadOnly | kAttrArchive));
  EXPECT_EQ(files_.GetAttr("C:\\WORK\\SUB"), kAttrDirectory);
  // Neither a free name in a missing folder nor a drive's root can be made.
  EXPECT_LT(files_.CreateNew("C:\\NOWHERE\\NEW.TXT"), 0);
  EXPECT_NE(files_.CreateNew("C:\\NOWHERE\\NEW.TXT"), kNameTaken);
  EXPECT_LT(files_.CreateNew("C:\\"), 0);

  const int h = files_.CreateNew("C:\\WORK\\New.Txt");
  ASSERT_GE(h, 0);
  EXPECT_EQ(files_.GetFileSize(h), 0);
  EXPECT_EQ(files_.GetFileAttr(h), Reported(kAttrArchive));
  EXPECT_EQ(files_.Write(h, "12345", 5), 5);
  EXPECT_EQ(files_.GetFileSize(h), 5);
  EXPECT_TRUE(files_.Close(h));
  EXPECT_EQ(files_.GetFileSize(h), -1);
  EXPECT_EQ(files_.GetFileAttr(h), -1);
  EXPECT_EQ(List("C:\\WORK\\*.*"), Shown({".", "..", "New.Txt", "OLD.TXT", "SUB"}));
  EXPECT_EQ(files_.CreateNew("C:\\WORK\\NEW.TXT"), kNameTaken);
  ASSERT_TRUE(files_.SetAttr("C:\\WORK\\OLD.TXT", kAttrArchive));
}

// ---- Dates -----------------------------------------------------------------------------------

TEST_P(FilesTest, DosDatesRoundTripInLocalTime) {
  static const DosDateTime dates[] = {
      DosDate(1980, 1, 1, 0, 0, 0),      DosDate(1996, 2, 29, 23, 59, 58),
      DosDate(2001, 6, 15, 12, 34, 56),  DosDate(2038, 1, 19, 3, 14, 8),
      DosDate(2099, 12, 31, 23, 59, 58), DosDate(2107, 12, 31, 23, 59, 58),
  };
  const int handle = files_.Create("C:\\DATED");
  ASSERT_GE(handle, 0);
  for (const DosDateTime date : dates) {
    EXPECT_TRUE(files_.SetFileDate(handle, date)) << std::hex << date;
    EXPECT_EQ(files_.GetFileDate(handle), date) << std::hex << date;
  }
  files_.Close(handle);
  SearchRec rec;
  ASSERT_EQ(files_.FindFirst("C:\\DATED", kAttrAnyFile, rec), 0);
  EXPECT_EQ(rec.time, dates[std::size(dates) - 1]);
  files_.FindClose(rec);
}

TEST_P(FilesTest, RefusesDatesThatAreNone) {
  static const DosDateTime bad[] = {
      kNoDate,
      0,                                // month 0, day 0
      DosDate(2001, 13, 1, 0, 0, 0),    // month 13
      DosDate(2001, 2, 29, 0, 0, 0),    // not a leap year
      DosDate(2001, 4, 31, 0, 0, 0),    // April has 30 days
      DosDate(2001, 6, 15, 24, 0, 0),   // hour 24
      DosDate(2001, 6, 15, 12, 60, 0),  // minute 60
      DosDate(2001, 6, 15, 12, 0, 60),  // seconds 60
  };
  const int handle = files_.Create("C:\\DATED");
  ASSERT_GE(handle, 0);
  const DosDateTime good = DosDate(2001, 6, 15, 12, 34, 56);
  ASSERT_TRUE(files_.SetFileDate(handle, good));
  for (const DosDateTime date : bad) {
    EXPECT_FALSE(files_.SetFileDate(handle, date)) << std::hex << date;
    EXPECT_EQ(files_.GetFileDate(handle), good);
  }
  files_.Close(handle);
  // A file opened for reading cannot have its date set.
  const int reader = files_.OpenRead("C:\\DATED");
  EXPECT_FALSE(files_.SetFileDate(reader, good));
  files_.Close(reader);
}

// ---- Listings --------------------------------------------------------------------------------

TEST_P(FilesTest, ListsWithTheAttributeMask) {
  drives_.WriteFile("A:\\PLAIN.TXT", "12345");
  drives_.WriteFile("A:\\hidden.sys", "h");
  drives_.WriteFile("A:\\SYSTEM.SYS", "s");
  drives_.WriteFile("A:\\READONLY.TXT", "r");
  drives_.MakeDir("A:\\SUB");
  drives_.WriteFile("A:\\SUB\\INNER.TXT", "i");
  if (!hidden_kept_) GTEST_SKIP() << "this host keeps no hidden bit";
  ASSERT_TRUE(files_.SetAttr("A:\\HIDDEN.SYS", kAttrHidden));
  ASSERT_TRUE(files_.SetAttr("A:\\SYSTEM.SYS", kAttrSystem | kAttrArchive));
  ASSERT_TRUE(files_.SetAttr("A:\\READONLY.TXT", kAttrReadOnly));

  static const struct {
    const char* pattern;
    int mask;
    Names names;
  } cases[] = {
      {"A:\\*.*", kAttrAnyFile, {"PLAIN.TXT", "READONLY.TXT", "SUB", "SYSTEM.SYS", "hidden.sys"}},
      {"A:\\*.*", 0, {"PLAIN.TXT", "READONLY.TXT"}},
      {"A:\\*.*", kAttrReadOnly | kAttrArchive, {"PLAIN.TXT", "READONLY.TXT"}},
      {"A:\\*.*", kAttrHidden, {"PLAIN.TXT", "READONLY.TXT", "hidden.sys"}},
      {"A:\\*.*", kAttrSystem, {"PLAIN.TXT", "READONLY.TXT", "SYSTEM.SYS"}},
      {"A:\\*.*", kAttrDirectory, {"PLAIN.TXT", "READONLY.TXT", "SUB"}},
      {"A:\\*.SYS", kAttrAnyFile, {"SYSTEM.SYS", "hidden.sys"}},
      {"a:\\plain.txt", kAttrAnyFile, {"PLAIN.TXT"}},
      {"A:\\SUB\\*.*", kAttrAnyFile, {".", "..", "INNER.TXT"}},
      {"A:\\SUB\\*.*", 0, {"INNER.TXT"}},
      {"A:\\sub\\*", kAttrDirectory, {".", "..", "INNER.TXT"}},
      {"A:\\*.EXE", kAttrAnyFile, {}},
      {"A:\\MISSING\\*.*", kAttrAnyFile, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(List(c.pattern, c.mask), Shown(c.names)) << c.pattern << c.mask;
  }

  // Each entry's attributes, size and date.
  SearchRec rec;
  int seen = 0;
  for (int code = files_.FindFirst("A:\\*.*", kAttrAnyFile, rec); code == 0;
       code = files_.FindNext(rec)) {
    static const struct {
      const char* name;
      int attr;
      std::int64_t size;
    } kEntries[] = {
        {"hidden.sys", kAttrHidden, 1},     {"PLAIN.TXT", kAttrArchive, 5},
        {"READONLY.TXT", kAttrReadOnly, 1},  // set alone, so no archive bit
        {"SUB", kAttrDirectory, 0},         {"SYSTEM.SYS", kAttrSystem | kAttrArchive, 1},
    };
    for (const auto& entry : kEntries) {
      if (rec.name != Stored(entry.name)) continue;
      ++seen;
      EXPECT_EQ(rec.attr, Reported(entry.attr)) << rec.name;
      EXPECT_EQ(rec.size, entry.size) << rec.name;
      EXPECT_NE(rec.time, kNoDate) << rec.name;
    }
  }
  EXPECT_EQ(seen, 5);
  files_.FindClose(rec);
  EXPECT_EQ(rec.handle, -1);
  EXPECT_NE(files_.FindNext(rec), 0);
  files_.FindClose(rec);  // harmless twice
}

// ---- Drives: current folders, sizes, media ---------------------------------------------------

TEST_P(FilesTest, KeepsACurrentFolderPerDrive) {
  drives_.MakeDir("C:\\WORK\\DEEP");
  drives_.MakeDir("D:\\SUB");
  drives_.WriteFile("D:\\SUB\\DISK", "marker");
  EXPECT_EQ(files_.GetCurrentDir(), "C:\\");
  ASSERT_TRUE(files_.SetCurrentDir("D:\\SUB"));
  EXPECT_EQ(files_.GetCurrentDir(), "D:\\SUB");
  ASSERT_TRUE(files_.SetCurrentDir("C:\\WORK"));
  EXPECT_EQ(files_.GetCurrentDir(), "C:\\WORK");
  EXPECT_EQ(files_.GetDriveDir('D'), "D:\\SUB");
  EXPECT_EQ(files_.GetDriveDir('d'), "D:\\SUB");
  EXPECT_EQ(files_.GetDriveDir('A'), "A:\\");
  EXPECT_EQ(files_.GetDriveDir('E'), "");
  EXPECT_EQ(files_.GetDriveDir('1'), "");
  // Drive-relative and relative paths resolve against them.
  EXPECT_TRUE(files_.FileExists("D:DISK"));
  EXPECT_TRUE(files_.FileExists("D:..\\SUB\\DISK"));
  ASSERT_TRUE(files_.SetCurrentDir("DEEP"));
  EXPECT_EQ(files_.GetCurrentDir(), "C:\\WORK\\DEEP");
  ASSERT_TRUE(files_.SetCurrentDir("D:"));
  EXPECT_EQ(files_.GetCurrentDir(), "D:\\SUB");
  EXPECT_TRUE(files_.FileExists("DISK"));
  // Failures change nothing.
  EXPECT_FALSE(files_.SetCurrentDir("C:\\MISSING"));
  EXPECT_FALSE(files_.SetCurrentDir("D:\\SUB\\DISK"));
  EXPECT_FALSE(files_.SetCurrentDir("E:\\"));
  EXPECT_EQ(files_.GetCurrentDir(), "D:\\SUB");
  EXPECT_EQ(files_.GetDriveDir('C'), "C:\\WORK\\DEEP");
}

TEST_P(FilesTest, DriveWithoutEntryOrMedium) {
  drives_.WriteFile("A:\\F", "x");
  EXPECT_GT(files_.DiskSize('A'), 0);
  EXPECT_GT(files_.DiskSize('c'), 0);
  EXPECT_EQ(files_.DiskSize('E'), -1);  // no such drive
  EXPECT_EQ(files_.DiskSize('?'), -1);
  drives_.RemoveMedium('a');
  EXPECT_EQ(files_.DiskSize('A'), -1);
  EXPECT_EQ(files_.GetDriveDir('A'), "");
  EXPECT_FALSE(files_.FileExists("A:\\F"));
  EXPECT_LT(files_.Create("A:\\NEW"), 0);
  SearchRec rec;
  EXPECT_NE(files_.FindFirst("A:\\*.*", kAttrAnyFile, rec), 0);
  files_.FindClose(rec);
  // Another floppy in the drive.
  drives_.InsertOtherMedium('a', "G", "y");
  EXPECT_TRUE(files_.FileExists("A:\\G"));
  EXPECT_FALSE(files_.FileExists("A:\\F"));
  drives_.RemoveDrive('a');
  EXPECT_FALSE(files_.FileExists("A:\\G"));
}

INSTANTIATE_TEST_SUITE_P(Native, FilesTest, ::testing::Values(Backend::kNative));
INSTANTIATE_TEST_SUITE_P(Memory, FilesTest, ::testing::Values(Backend::kMemory));
INSTANTIATE_TEST_SUITE_P(Routed, FilesTest, ::testing::Values(Backend::kRouted));
INSTANTIATE_TEST_SUITE_P(Image, FilesTest, ::testing::Values(Backend::kImage));

}  // namespace
}  // namespace platform
