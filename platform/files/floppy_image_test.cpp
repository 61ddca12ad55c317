// The floppy image service beyond the shared contract (file_system_test.cpp): the FAT12 layout
// it writes, names, unreadable, damaged and write-protected images, and what it writes per call.
// The real tools' view of its images is in floppy_image_tools_test.cpp.
#include "platform/files/floppy_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/floppy_image_test_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using floppy_testing::FloppyImageTest;
using floppy_testing::kDate;
using floppy_testing::kFat1;
using floppy_testing::kFat2;
using floppy_testing::kFatBytes;
using floppy_testing::kRoot;
using floppy_testing::ReadHost;
using floppy_testing::WriteHost;

// ---- The blank image ------------------------------------------------------------------------

TEST_F(FloppyImageTest, BlankImageIsAStandardDiskette) {
  ASSERT_TRUE(WriteBlankFloppyImage(image_));
  const std::string image = ReadHost(image_);
  ASSERT_EQ(static_cast<std::int64_t>(image.size()), kFloppyImageBytes);
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned char>(image[at]) | static_cast<unsigned char>(image[at + 1]) << 8;
  };
  static const struct {
    const char* field;
    std::size_t offset;
    int value;
  } fields[] = {
      {"bytes per sector", 11, 512}, {"sectors per FAT", 22, 9},    {"root entries", 17, 224},
      {"sectors", 19, 2880},         {"sectors per track", 24, 18}, {"heads", 26, 2},
      {"reserved sectors", 14, 1},
  };
  for (const auto& f : fields) EXPECT_EQ(u16(f.offset), f.value) << f.field;
  EXPECT_EQ(image[13], 1);  // sectors per cluster
  EXPECT_EQ(image[16], 2);  // FATs
  EXPECT_EQ(static_cast<unsigned char>(image[21]), 0xF0);
  EXPECT_EQ(static_cast<unsigned char>(image[510]), 0x55);
  EXPECT_EQ(static_cast<unsigned char>(image[511]), 0xAA);
  EXPECT_NE(image.find("not a system disk"), std::string::npos);
  EXPECT_EQ(image.substr(kFat1, 3), "\xF0\xFF\xFF");
  EXPECT_EQ(image.substr(kFat1, kFatBytes), image.substr(kFat2, kFatBytes));

  const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'a');
  EXPECT_EQ(files->DiskSize('A'), 1'457'664);
  EXPECT_GE(files->DiskSize('A'), 1'400'000);
  EXPECT_EQ(files->DiskSize('C'), -1);
  EXPECT_EQ(files->GetDriveDir('A'), "A:\\");
  EXPECT_TRUE(List(*files, "A:\\*.*").empty());
  EXPECT_FALSE(files->FileExists("C:\\X"));
}

// Images of each standard diskette format: the boot sector gives the geometry, and files,
// folders growing past a cluster and DiskSize all follow it.
TEST_F(FloppyImageTest, EachStandardFormatIsReadAndWrittenByItsBootSector) {
  const struct {
    FloppyFormat format;
    std::int64_t image_bytes;
    std::int64_t data_bytes;
  } formats[] = {
      {FloppyFormat::k360K, 368'640, 354 * 1024},     {FloppyFormat::k720K, 737'280, 713 * 1024},
      {FloppyFormat::k1200K, 1'228'800, 2371 * 512},  {FloppyFormat::k1440K, 1'474'560, 2847 * 512},
      {FloppyFormat::k2880K, 2'949'120, 2863 * 1024},
  };
  const std::string big(100'000, 'b');
  for (const auto& f : formats) {
    SCOPED_TRACE(f.image_bytes);
    const std::string blank = BlankFloppyImage(f.format);
    ASSERT_EQ(static_cast<std::int64_t>(blank.size()), f.image_bytes);
    WriteHost(image_, blank);
    {
      const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
      EXPECT_EQ(files->DiskSize('A'), f.data_bytes);
      ASSERT_TRUE(files->CreateDir("A:\\SUB"));
      // 40 entries: more than a cluster of 1024 bytes holds.
      for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(Write(*files, "A:\\SUB\\F" + std::to_string(i), std::to_string(i)));
      }
      ASSERT_TRUE(Write(*files, "A:\\BIG.BIN", big));
    }
    const std::unique_ptr<FileSystem> again = OpenFloppyImage(image_, 'A');
    EXPECT_EQ(List(*again, "A:\\SUB\\*.*").size(), 42u);  // ".", ".." and the 40
    EXPECT_EQ(Read(*again, "A:\\SUB\\F39"), "39");
    EXPECT_EQ(Read(*again, "A:\\BIG.BIN"), big);
    // Emptied, it takes a file of the whole data area, and not a byte more.
    ASSERT_TRUE(Clear(*again));
    const std::string full(static_cast<std::size_t>(f.data_bytes), 'f');
    const int handle = again->Create("A:\\FULL.BIN");
    EXPECT_EQ(again->Write(handle, full.data(), static_cast<int>(full.size())),
              static_cast<int>(full.size()));
    EXPECT_EQ(again->Write(handle, "f", 1), -1);
    EXPECT_TRUE(again->Close(handle));
    EXPECT_EQ(Read(*again, "A:\\FULL.BIN"), full);
  }
}

// ---- Names ----------------------------------------------------------------------------------

TEST_F(FloppyImageTest, TakesOnlyNamesDosTakes) {
  ASSERT_TRUE(WriteBlankFloppyImage(image_));
  const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
  static const struct {
    const char* name;
    const char* listed;  // nullptr: refused
  } cases[] = {
      {"INSTALL.EXE", "INSTALL.EXE"},
      {"disk1.bin", "DISK1.BIN"},
      {"DISK", "DISK"},
      {"A1_$~!#.%@", "A1_$~!#.%@"},
      {"LONGNAME9.TXT", nullptr},
      {"A.TEXT", nullptr},
      {"A.B.C", nullptr},
      {".HIDDEN", nullptr},
      {"WITH SP.TXT", nullptr},
      {"PLUS+.TXT", nullptr},
      {"SEMI;.TXT", nullptr},
      {"BRACKET[.TXT", nullptr},
      {"EQ=.TXT", nullptr},
      {"COMMA,.TXT", nullptr},
      {"CON", nullptr},
      {"nul.txt", nullptr},
      {"LPT1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("A:\\") + c.name;
    EXPECT_EQ(Write(*files, path, "x"), c.listed != nullptr);
    if (c.listed == nullptr) {
      EXPECT_FALSE(files->FileExists(path));
      continue;
    }
    const std::vector<SearchRec> found = List(*files, path);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, c.listed);
    EXPECT_TRUE(files->DeleteFile(path));
  }
}

// ---- Images that are no diskette, damaged ones, write-protected ones ------------------------

TEST_F(FloppyImageTest, UnreadableImagesAreAMissingDiskette) {
  const std::string blank = BlankFloppyImage();
  static const struct {
    const char* what;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"no file", nullptr},
      {"empty", [](std::string& image) { image.clear(); }},
      {"a byte short", [](std::string& image) { image.pop_back(); }},
      {"a sector long", [](std::string& image) { image.append(512, '\0'); }},
      {"a 720 KB image", [](std::string& image) { image.resize(737'280); }},
      {"no 55 AA", [](std::string& image) { image[511] = 0; }},
      {"2 sectors per cluster", [](std::string& image) { image[13] = 2; }},
      {"one FAT", [](std::string& image) { image[16] = 1; }},
      {"112 root entries", [](std::string& image) { image[17] = 112; }},
      {"media F9", [](std::string& image) { image[21] = static_cast<char>(0xF9); }},
      {"1024-byte sectors", [](std::string& image) { image[12] = 4; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(image_);
    if (c.change) {
      std::string image = blank;
      c.change(image);
      WriteHost(image_, image);
    }
    const std::string before = ReadHost(image_);
    const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
    EXPECT_EQ(files->DiskSize('A'), -1);
    EXPECT_EQ(files->GetDriveDir('A'), "");
    EXPECT_TRUE(List(*files, "A:\\*.*").empty());
    EXPECT_LT(files->Create("A:\\NEW"), 0);
    EXPECT_FALSE(files->CreateDir("A:\\SUB"));
    EXPECT_FALSE(files->SetCurrentDir("A:\\"));
    EXPECT_EQ(ReadHost(image_), before);  // nothing written
  }
}

TEST_F(FloppyImageTest, DamagedImagesFailWithoutHangingOrSpreading) {
  // A diskette with a file of three clusters (2, 3, 4) and a folder (cluster 5) holding one of
  // one cluster (6); root slots 0 to 2 are FILE.BIN, SUB and, after the patch, whatever it adds.
  ASSERT_TRUE(WriteBlankFloppyImage(image_));
  {
    const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
    ASSERT_TRUE(Write(*files, "A:\\FILE.BIN", std::string(1300, 'f')));
    ASSERT_TRUE(files->CreateDir("A:\\SUB"));
    ASSERT_TRUE(Write(*files, "A:\\SUB\\IN.TXT", "inner"));
  }
  const std::string good = ReadHost(image_);
  auto set_fat = [](std::string& image, int cluster, int value) {
    for (std::size_t fat : {kFat1, kFat2}) {
      const std::size_t at = fat + static_cast<std::size_t>(cluster) * 3 / 2;
      auto low = static_cast<unsigned char>(image[at]);
      auto high = static_cast<unsigned char>(image[at + 1]);
      if (cluster & 1) {
        low = static_cast<unsigned char>((low & 0x0F) | (value & 0x0F) << 4);
        high = static_cast<unsigned char>(value >> 4);
      } else {
        low = static_cast<unsigned char>(value);
        high = static_cast<unsigned char>((high & 0xF0) | (value >> 8));
      }
      image[at] = static_cast<char>(low);
      image[at + 1] = static_cast<char>(high);
    }
  };
  static const struct {
    const char* what;
    std::function<void(std::string&)> patch;
    const char* file_reads;  // what reading FILE.BIN gives: "whole", "<none>" or "error"
  } cases[] = {
      {"a chain that loops", [&](std::string& i) { set_fat(i, 3, 2); }, "error"},
      {"a chain that leaves the volume", [&](std::string& i) { set_fat(i, 3, 0xB50); }, "error"},
      {"a chain into a free cluster", [&](std::string& i) { set_fat(i, 3, 0); }, "error"},
      {"a size beyond the chain", [](std::string& i) { i[kRoot + 29] = 0x40; }, "error"},
      {"a first cluster out of range", [](std::string& i) { i[kRoot + 27] = 0x7F; }, "error"},
      {"a folder inside itself",
       [](std::string& i) {
         // SUB\LOOP is SUB again: an entry in SUB's cluster naming SUB's own first cluster.
         const std::size_t at = (33 + 5 - 2) * 512 + 3 * 32;
         i.replace(at, 11, "LOOP       ");
         i[at + 11] = kAttrDirectory;
         i[at + 26] = 5;
       },
       "whole"},
      {"a folder pointing at the root", [](std::string& i) { i[kRoot + 32 + 26] = 0; }, "whole"},
      {"FAT copies that differ", [](std::string& i) { i[kFat2 + 100] = 0x55; }, "whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = good;
    c.patch(image);
    WriteHost(image_, image);
    const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
    ASSERT_EQ(files->DiskSize('A'), kFloppyDataBytes);
    const int handle = files->OpenRead("A:\\FILE.BIN");
    ASSERT_GE(handle, 0);
    std::string bytes(4000, '\0');
    const int got = files->Read(handle, bytes.data(), static_cast<int>(bytes.size()));
    files->Close(handle);
    if (std::string(c.file_reads) == "error") {
      EXPECT_EQ(got, -1);
    } else {
      EXPECT_EQ(got, 1300);
    }
    // The clearing walk ends, whatever it manages; a new file then goes on and reads back.
    Clear(*files);
    EXPECT_TRUE(Write(*files, "A:\\AFTER.TXT", std::string(2000, 'a')));
    EXPECT_EQ(Read(*files, "A:\\AFTER.TXT"), std::string(2000, 'a'));
    ExpectFatsEqual();
  }
}

TEST_F(FloppyImageTest, ReadOnlyImageIsWriteProtected) {
  ASSERT_TRUE(WriteBlankFloppyImage(image_));
  {
    const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
    ASSERT_TRUE(Write(*files, "A:\\KEEP.TXT", "keep"));
    ASSERT_TRUE(files->CreateDir("A:\\SUB"));
  }
  fs::permissions(image_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = ReadHost(image_);
  const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
  EXPECT_EQ(files->DiskSize('A'), kFloppyDataBytes);
  EXPECT_EQ(Read(*files, "A:\\KEEP.TXT"), "keep");
  EXPECT_LT(files->OpenReadWrite("A:\\KEEP.TXT"), 0);
  EXPECT_LT(files->Create("A:\\KEEP.TXT"), 0);
  EXPECT_LT(files->Create("A:\\NEW.TXT"), 0);
  EXPECT_FALSE(files->DeleteFile("A:\\KEEP.TXT"));
  EXPECT_FALSE(files->SetAttr("A:\\KEEP.TXT", kAttrHidden));
  EXPECT_FALSE(files->CreateDir("A:\\NEW"));
  EXPECT_FALSE(files->RemoveDir("A:\\SUB"));
  const int reader = files->OpenRead("A:\\KEEP.TXT");
  EXPECT_FALSE(files->SetFileDate(reader, kDate));
  files->Close(reader);
  EXPECT_EQ(ReadHost(image_), before);
}

// ---- Writes ---------------------------------------------------------------------------------

// Counts what the service writes, over the bytes of a blank image; reads of sector
// `unreadable` fail.
class CountingStore final : public FloppyImageStore {
 public:
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes.size()); }
  bool Writable() override { return true; }
  bool Read(std::int64_t offset, void* buffer, int count) override {
    if (unreadable >= 0 && offset < (unreadable + 1) * 512 && offset + count > unreadable * 512) {
      return false;
    }
    std::memcpy(buffer, bytes.data() + offset, static_cast<std::size_t>(count));
    return true;
  }
  bool Write(std::int64_t offset, const void* buffer, int count) override {
    std::memcpy(bytes.data() + offset, buffer, static_cast<std::size_t>(count));
    written += count;
    return true;
  }
  std::string bytes = BlankFloppyImage();
  std::int64_t written = 0;
  std::int64_t unreadable = -1;
};

TEST_F(FloppyImageTest, AWriteThatFailsChangesNothing) {
  // The first data sector cannot be read: a write that needs it fails, and the file, its
  // listing and the image stay as they were.
  auto owned = std::make_unique<CountingStore>();
  CountingStore& store = *owned;
  const std::unique_ptr<FileSystem> files = OpenFloppyImage(std::move(owned), 'A');
  const int handle = files->Create("A:\\NEW.BIN");
  ASSERT_GE(handle, 0);
  const std::string before = store.bytes;
  store.unreadable = 33;
  const std::string bytes(600, 'n');
  EXPECT_EQ(files->Write(handle, bytes.data(), static_cast<int>(bytes.size())), -1);
  EXPECT_EQ(store.bytes, before);
  char buffer[16];
  EXPECT_EQ(files->Read(handle, buffer, sizeof buffer), 0);  // still empty, not damaged
  EXPECT_TRUE(files->Close(handle));
  ASSERT_EQ(List(*files, "A:\\NEW.BIN").size(), 1u);
  EXPECT_EQ(List(*files, "A:\\NEW.BIN")[0].size, 0);
  // Once the sector reads again, the same write goes through.
  store.unreadable = -1;
  EXPECT_TRUE(Write(*files, "A:\\NEW.BIN", bytes));
  EXPECT_EQ(Read(*files, "A:\\NEW.BIN"), bytes);
}

// A sparse host file on a disk with room for `free_pages` more blocks of 4096 bytes: a write into
// a hole takes a block, and once none is left it fails there, having written what went before
// it, as pwrite does. Holes read as zeros.
class SparseStore final : public FloppyImageStore {
 public:
  static constexpr int kPage = 4096;

  // A blank image as mkfs.fat -C leaves it: the boot sector, FATs and root written, the data
  // area a hole.
  SparseStore() : bytes(BlankFloppyImage()), allocated(bytes.size() / kPage, false) {
    for (std::size_t page = 0; page * kPage < 33 * 512; ++page) allocated[page] = true;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes.size()); }
  bool Writable() override { return true; }
  bool Read(std::int64_t offset, void* buffer, int count) override {
    std::memcpy(buffer, bytes.data() + offset, static_cast<std::size_t>(count));
    return true;
  }
  bool Write(std::int64_t offset, const void* buffer, int count) override {
    for (int i = 0; i < count; ++i) {
      const auto page = static_cast<std::size_t>((offset + i) / kPage);
      if (!allocated[page]) {
        if (free_pages == 0) return false;
        --free_pages;
        allocated[page] = true;
      }
      bytes[static_cast<std::size_t>(offset + i)] = static_cast<const char*>(buffer)[i];
    }
    return true;
  }

  std::string bytes;
  std::vector<bool> allocated;
  int free_pages = 0;
};

// The host disk under a sparse image fills up in the middle of a copy: the write that does not
// fit fails, the FAT, the folders and the data are as they were before it, and the service
// still works, so the copy can remove its cut-short file. Whatever the room left, the image
// then holds exactly what it held before the copy.
TEST_F(FloppyImageTest, AHostWriteFailingPartWayLeavesTheImageAsBeforeTheCall) {
  std::string bytes(300'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 / 5);
  for (const int free_pages : {0, 1, 5, 17}) {
    SCOPED_TRACE(std::to_string(free_pages) + " pages free");
    auto owned = std::make_unique<SparseStore>();
    SparseStore& store = *owned;
    store.free_pages = free_pages;
    const std::string blank = store.bytes;
    const std::unique_ptr<FileSystem> files = OpenFloppyImage(std::move(owned), 'A');
    const int handle = files->Create("A:\\INSTALL.EXE");
    ASSERT_GE(handle, 0);
    int written = 0;
    std::string before_failure;
    for (constexpr int kChunk = 4096;; written += kChunk) {
      ASSERT_LE(written + kChunk, static_cast<int>(bytes.size())) << "the host never filled up";
      before_failure = store.bytes;
      if (files->Write(handle, bytes.data() + written, kChunk) != kChunk) break;
    }
    EXPECT_EQ(store.bytes, before_failure);
    EXPECT_EQ(files->GetFileSize(handle), written);
    EXPECT_TRUE(files->Close(handle));
    EXPECT_EQ(files->DiskSize('A'), kFloppyDataBytes);
    EXPECT_EQ(Read(*files, "A:\\INSTALL.EXE"), bytes.substr(0, static_cast<std::size_t>(written)));
    EXPECT_TRUE(files->DeleteFile("A:\\INSTALL.EXE"));
    // The FATs as blank: the clusters the cut-short file had are free again.
    EXPECT_EQ(store.bytes.substr(kFat1, 2 * kFatBytes), blank.substr(kFat1, 2 * kFatBytes));
    EXPECT_TRUE(List(*files, "A:\\*.*").empty());
  }
}

TEST_F(FloppyImageTest, WritesOnlyTheSectorsAChunkChanges) {
  auto owned = std::make_unique<CountingStore>();
  CountingStore& store = *owned;
  const std::unique_ptr<FileSystem> files = OpenFloppyImage(std::move(owned), 'A');
  const int handle = files->Create("A:\\BIG.BIN");
  ASSERT_GE(handle, 0);
  const std::string chunk(4096, 'c');
  int chunks = 0;
  for (;; ++chunks) {
    store.written = 0;
    const int done = files->Write(handle, chunk.data(), static_cast<int>(chunk.size()));
    if (done < 0) break;
    ASSERT_EQ(done, 4096);
    // 8 data sectors, the FAT sectors the 8 new entries lie in (at most 2) in each copy, and
    // the folder entry's sector.
    EXPECT_LE(store.written, (8 + 2 * 2 + 1) * 512) << chunks;
  }
  EXPECT_EQ(chunks, 355);  // 355 * 4096 bytes fit in 1,457,664, one more does not
  // The failed write changed nothing: the file is as the last whole chunk left it.
  EXPECT_TRUE(files->Close(handle));
  EXPECT_EQ(List(*files, "A:\\BIG.BIN").at(0).size, 355 * 4096);
  EXPECT_TRUE(Write(*files, "A:\\REST.BIN", std::string(1'457'664 - 355 * 4096, 'r')));
  EXPECT_FALSE(Write(*files, "A:\\MORE.BIN", "x"));
  EXPECT_TRUE(files->DeleteFile("A:\\BIG.BIN"));
  EXPECT_TRUE(Write(*files, "A:\\MORE.BIN", "x"));
}

TEST_F(FloppyImageTest, SeekPastTheEndFillsWithZeros) {
  ASSERT_TRUE(WriteBlankFloppyImage(image_));
  const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
  // Clusters that held other bytes before, so that stale bytes would show.
  ASSERT_TRUE(Write(*files, "A:\\OLD.BIN", std::string(3000, 'o')));
  ASSERT_TRUE(files->DeleteFile("A:\\OLD.BIN"));
  const int handle = files->Create("A:\\GAP.BIN");
  ASSERT_EQ(files->Write(handle, "ab", 2), 2);
  ASSERT_EQ(files->Seek(handle, 1500), 1500);
  ASSERT_EQ(files->Write(handle, "z", 1), 1);
  files->Close(handle);
  EXPECT_EQ(Read(*files, "A:\\GAP.BIN"), "ab" + std::string(1498, '\0') + "z");
  ExpectFatsEqual();
}

TEST_F(FloppyImageTest, OpenFilesCannotBeDeleted) {
  ASSERT_TRUE(WriteBlankFloppyImage(image_));
  const std::unique_ptr<FileSystem> files = OpenFloppyImage(image_, 'A');
  ASSERT_TRUE(Write(*files, "A:\\OPEN.TXT", "open"));
  const int handle = files->OpenRead("A:\\OPEN.TXT");
  EXPECT_FALSE(files->DeleteFile("A:\\OPEN.TXT"));
  files->Close(handle);
  EXPECT_TRUE(files->DeleteFile("A:\\OPEN.TXT"));
}

}  // namespace
}  // namespace platform
