// The FAT12 diskette image service (floppy_image.h).
//
// Layout of a volume (sectors of 512 bytes), as on a 1.44 MB diskette; the other formats differ
// in the sizes only (Geometry):
//   0          boot sector: jump, OEM name, BPB, extended BPB, boot program, 55 AA
//   1 - 9      FAT, first copy      10 - 18   FAT, second copy
//   19 - 32    root folder, 224 entries of 32 bytes
//   33 - 2879  data: cluster c (2 to 2848) is sector 33 + c - 2 (clusters of 1 or 2 sectors)
//
// The service reads sectors from its store when first needed and keeps them (only those: a
// service that lists a folder holds a few KiB, not the whole image); a call that changes the
// image marks the sectors it changes, keeping what they held, and writes exactly those back
// when it is done, the last sector first. A call that fails before writing reads its changed
// sectors back from the store. A store that fails a write gets back what the call overwrote;
// when even that fails, or the read-back does, the diskette is unreadable from then on (as a
// medium gone), since the image and the service's copy of it may then differ.
#include "platform/files/floppy_image.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cassert>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/floppy_image_host.h"
#include "platform/files/listing_table.h"
#include "platform/files/windows_path.h"

namespace platform {
namespace {

// ---- Geometry ------------------------------------------------------------------------------

constexpr int kSectorBytes = 512;
constexpr int kFatStart = 1;  // the first copy; the second follows it
constexpr int kEntryBytes = 32;
constexpr int kFirstCluster = 2;
constexpr int kEndOfChain = 0xFFF;  // written as the end; 0xFF8 and up are read as one
// Clusters a FAT12 volume can number, the two reserved entries included: a bound for the walks.
constexpr int kMaxClusterNumber = 4096;

// One of the standard FAT12 diskette formats: 512-byte sectors, 1 reserved sector, 2 FATs.
struct Geometry {
  int sectors;
  int sectors_per_cluster;
  int fat_sectors;
  int root_entries;
  int sectors_per_track;
  int media;

  constexpr int RootStart() const { return kFatStart + 2 * fat_sectors; }
  constexpr int RootSectors() const { return root_entries * kEntryBytes / kSectorBytes; }
  constexpr int DataStart() const { return RootStart() + RootSectors(); }
  constexpr int Clusters() const { return (sectors - DataStart()) / sectors_per_cluster; }
  constexpr int LastCluster() const { return kFirstCluster + Clusters() - 1; }
  constexpr int ClusterBytes() const { return sectors_per_cluster * kSectorBytes; }
  constexpr std::int64_t ImageBytes() const { return std::int64_t{sectors} * kSectorBytes; }
  constexpr std::int64_t DataBytes() const { return std::int64_t{Clusters()} * ClusterBytes(); }
};

// The formats the service reads, as FORMAT lays them out, in the order of FloppyFormat.
constexpr Geometry k360K = {720, 2, 2, 112, 9, 0xFD};
constexpr Geometry k720K = {1440, 2, 3, 112, 9, 0xF9};
constexpr Geometry k1200K = {2400, 1, 7, 224, 15, 0xF9};
constexpr Geometry k1440K = {2880, 1, 9, 224, 18, 0xF0};
constexpr Geometry k2880K = {5760, 2, 9, 240, 36, 0xF0};
constexpr Geometry kGeometries[] = {k360K, k720K, k1200K, k1440K, k2880K};
// What the service reads: those, and the 2.88 MB layout with 224 root entries that mkfs.fat
// gives (the same clusters).
constexpr Geometry k2880K224 = {5760, 2, 9, 224, 36, 0xF0};
constexpr Geometry kReadGeometries[] = {k360K, k720K, k1200K, k1440K, k2880K, k2880K224};
static_assert(std::size(kGeometries) == kFloppyFormats &&
              static_cast<int>(FloppyFormat::k2880K) == kFloppyFormats - 1);

// Each FAT holds an entry for every cluster, and no format has more clusters than FAT12 numbers.
constexpr bool FatsHoldEveryCluster() {
  for (const Geometry& g : kReadGeometries) {
    if ((g.LastCluster() + 1) * 3 / 2 + 1 > g.fat_sectors * kSectorBytes) return false;
    if (g.LastCluster() >= kMaxClusterNumber || g.sectors >= 0x7FFF) return false;
  }
  return true;
}
static_assert(FatsHoldEveryCluster());
static_assert(k1440K.RootSectors() == 14 && k1440K.DataStart() == 33 &&
              k1440K.LastCluster() == 2848);
static_assert(k1440K.ImageBytes() == kFloppyImageBytes && k1440K.DataBytes() == kFloppyDataBytes);
static_assert(k720K.DataBytes() == 730'112 && k2880K.DataBytes() == 2'931'712 &&
              k2880K224.DataBytes() == k2880K.DataBytes());

// Boot sector fields, by offset.
constexpr int kBootOem = 3;
constexpr int kBpbBytesPerSector = 11;
constexpr int kBpbSectorsPerCluster = 13;
constexpr int kBpbReserved = 14;
constexpr int kBpbFats = 16;
constexpr int kBpbRootEntries = 17;
constexpr int kBpbSectors = 19;
constexpr int kBpbMedia = 21;
constexpr int kBpbSectorsPerFat = 22;
constexpr int kBpbSectorsPerTrack = 24;
constexpr int kBpbHeads = 26;
constexpr int kBpbSectors32 = 32;
constexpr int kExtSignature = 38;
constexpr int kExtSerial = 39;
constexpr int kExtLabel = 43;
constexpr int kExtFsType = 54;
constexpr int kBootCode = 62;
constexpr int kBootSignature = 510;

// Folder entry fields, by offset.
constexpr int kDirName = 0;  // 8 bytes of name, 3 of extension, space-padded
constexpr int kDirAttr = 11;
constexpr int kDirCreateTime = 14;
constexpr int kDirCreateDate = 16;
constexpr int kDirAccessDate = 18;
constexpr int kDirWriteTime = 22;
constexpr int kDirWriteDate = 24;
constexpr int kDirCluster = 26;
constexpr int kDirSize = 28;
static_assert(kDirSize + 4 == kEntryBytes);

constexpr unsigned char kEntryFree = 0xE5;  // a deleted entry
constexpr unsigned char kEntryEnd = 0x00;   // no entry here or after
constexpr unsigned char kEntryE5 = 0x05;    // a name that starts with byte E5
constexpr int kAttrLongName = 0x0F;         // read-only, hidden, system and volume together
constexpr int kEntryAttrBits =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;
constexpr int kSettableBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

constexpr int kFirstHandle = 3;

// A path longer than Windows takes is refused, which also ends any walk down a folder that
// holds itself.
constexpr std::size_t kMaxPath = 259;

// The boot program, loaded at 0000:7C00 and entered at kBootCode: prints the message at
// kBootMessage through the BIOS teletype call, waits for a key and asks the BIOS to boot again.
constexpr int kBootMessage = 0x5A;
constexpr unsigned char kBootProgram[] = {
    0x31, 0xC0,        // xor ax, ax
    0x8E, 0xD8,        // mov ds, ax
    0xBE, 0x5A, 0x7C,  // mov si, 7C00h + kBootMessage
    0xFC,              // cld
    0xAC,              // next: lodsb
    0x08, 0xC0,        // or al, al
    0x74, 0x09,        // jz wait
    0xB4, 0x0E,        // mov ah, 0Eh
    0xBB, 0x07, 0x00,  // mov bx, 0007h
    0xCD, 0x10,        // int 10h
    0xEB, 0xF2,        // jmp next
    0x30, 0xE4,        // wait: xor ah, ah
    0xCD, 0x16,        // int 16h
    0xCD, 0x19,        // int 19h
};
static_assert(kBootCode + sizeof kBootProgram == kBootMessage);
constexpr char kBootText[] =
    "This is not a system disk: it holds Tabrivant files only.\r\n"
    "Remove it and press any key to start again.\r\n";
static_assert(kBootMessage + sizeof kBootText <= kBootSignature);

void Put16(unsigned char* at, int value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}
void Put32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}
int Get16(const unsigned char* at) { return at[0] | at[1] << 8; }
std::uint32_t Get32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The standard geometry the boot sector describes, or nullopt when it describes none of them or
// lacks the 55 AA signature. Sectors per track and heads matter to a drive only.
std::optional<Geometry> BootSectorGeometry(const unsigned char* boot) {
  if (Get16(boot + kBpbBytesPerSector) != kSectorBytes || Get16(boot + kBpbReserved) != kFatStart ||
      boot[kBpbFats] != 2 || boot[kBootSignature] != 0x55 || boot[kBootSignature + 1] != 0xAA) {
    return std::nullopt;
  }
  for (const Geometry& g : kReadGeometries) {
    if (boot[kBpbSectorsPerCluster] == g.sectors_per_cluster &&
        Get16(boot + kBpbRootEntries) == g.root_entries && Get16(boot + kBpbSectors) == g.sectors &&
        Get16(boot + kBpbSectorsPerFat) == g.fat_sectors && boot[kBpbMedia] == g.media) {
      return g;
    }
  }
  return std::nullopt;
}

// The local time now as a DOS date and time.
DosDateTime Now() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return static_cast<DosDateTime>((1u << 5 | 1u) << 16);
  const int year = std::clamp(local->tm_year + 1900, 1980, 2107);
  const auto date =
      static_cast<std::uint32_t>((year - 1980) << 9 | (local->tm_mon + 1) << 5 | local->tm_mday);
  const auto time = static_cast<std::uint32_t>(local->tm_hour << 11 | local->tm_min << 5 |
                                               std::min(local->tm_sec, 59) / 2);
  return static_cast<DosDateTime>(date << 16 | time);
}

unsigned char Upper(unsigned char c) {
  return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// The 11 bytes of a short name for `name`, upper case and space-padded, or nullopt when DOS
// would not take it: not 8.3, a character DOS refuses, or a device name.
std::optional<std::array<unsigned char, 11>> ShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != ext.npos) {
    return std::nullopt;
  }
  if (dot != std::string_view::npos && ext.empty()) return std::nullopt;
  std::array<unsigned char, 11> out;
  out.fill(' ');
  auto copy = [](std::string_view part, unsigned char* to) {
    for (char c : part) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F || std::strchr(" \"*+,/:;<=>?[\\]|", c) != nullptr) {
        return false;
      }
      *to++ = Upper(byte);
    }
    return true;
  };
  if (!copy(base, out.data()) || !copy(ext, out.data() + 8)) return std::nullopt;
  static constexpr std::string_view kDevices[] = {"CON",  "PRN",  "AUX",   "NUL",  "COM1",
                                                  "COM2", "COM3", "COM4",  "LPT1", "LPT2",
                                                  "LPT3", "LPT4", "CLOCK$"};
  const std::string upper_base(reinterpret_cast<const char*>(out.data()), base.size());
  for (std::string_view device : kDevices) {
    if (upper_base == device) return std::nullopt;
  }
  if (out[0] == kEntryFree) out[0] = kEntryE5;
  return out;
}

// The name a folder entry shows: "NAME.EXT", "NAME", "." or "..".
std::string EntryName(const unsigned char* entry) {
  std::string name;
  // Names may hold spaces inside; only trailing ones are padding.
  int base_end = 8;
  while (base_end > 0 && entry[base_end - 1] == ' ') --base_end;
  name.assign(reinterpret_cast<const char*>(entry), static_cast<std::size_t>(base_end));
  int ext_end = 11;
  while (ext_end > 8 && entry[ext_end - 1] == ' ') --ext_end;
  if (ext_end > 8) {
    name += '.';
    name.append(reinterpret_cast<const char*>(entry + 8), static_cast<std::size_t>(ext_end - 8));
  }
  if (!name.empty() && static_cast<unsigned char>(name[0]) == kEntryE5) {
    name[0] = static_cast<char>(kEntryFree);
  }
  return name;
}

// The checksum of a short name that its long-name entries carry.
unsigned char LongNameChecksum(const unsigned char* short_name) {
  unsigned char sum = 0;
  for (int i = 0; i < 11; ++i) {
    sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + short_name[i]);
  }
  return sum;
}

// ---- The service -----------------------------------------------------------------------------

class FloppyImage final : public FileSystem {
 public:
  FloppyImage(std::unique_ptr<FloppyImageStore> store, char drive)
      : store_(std::move(store)),
        drive_(static_cast<char>(Upper(static_cast<unsigned char>(drive)))) {
    if (drive_ < 'A' || drive_ > 'Z' || store_->Size() < kSectorBytes) return;
    unsigned char boot[kSectorBytes];
    if (!store_->Read(0, boot, kSectorBytes)) return;
    const std::optional<Geometry> geometry = BootSectorGeometry(boot);
    if (!geometry.has_value() || store_->Size() != geometry->ImageBytes()) return;
    geo_ = *geometry;
    place_.assign(static_cast<std::size_t>(geo_.sectors), 0);
    loaded_.assign(static_cast<std::size_t>(geo_.sectors), false);
    readable_ = true;
    writable_ = store_->Writable();
  }

  int OpenRead(const std::string& path) override { return Open(path, false); }
  int OpenReadWrite(const std::string& path) override { return Open(path, true); }
  int Create(const std::string& path) override;
  int CreateNew(const std::string& path) override;
  std::int64_t Seek(int handle, std::int64_t offset) override;
  int Read(int handle, void* buffer, int count) override;
  int Write(int handle, const void* buffer, int count) override;
  bool Close(int handle) override;
  DosDateTime GetFileDate(int handle) override;
  bool SetFileDate(int handle, DosDateTime date) override;
  int GetFileAttr(int handle) override;
  std::int64_t GetFileSize(int handle) override;
  bool FileExists(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool CreateDir(const std::string& path) override;
  bool RemoveDir(const std::string& path) override;
  int GetAttr(const std::string& path) override;
  bool SetAttr(const std::string& path, int attr) override;
  int FindFirst(const std::string& pattern, int mask, SearchRec& rec) override;
  int FindNext(SearchRec& rec) override;
  void FindClose(SearchRec& rec) override;
  std::int64_t DiskSize(char drive) override;
  std::string GetCurrentDir() override { return DriveDir(drive_); }
  std::string GetDriveDir(char drive) override { return DriveDir(drive); }
  bool SetCurrentDir(const std::string& path) override;
  std::string ProgramPath() override { return ""; }

 private:
  // A folder: the root (cluster 0) or a subfolder's first cluster.
  using Folder = int;
  static constexpr Folder kRoot = 0;

  // What a path names: the folder that holds its last name, and that name's entry (its byte
  // offset in the image) when it exists. The root has no entry.
  struct Target {
    WindowsPath path;
    Folder parent = kRoot;
    std::optional<std::size_t> entry;

    bool IsRoot() const { return path.parts.empty(); }
  };

  struct OpenFile {
    bool open = false;
    bool writable = false;
    std::size_t entry = 0;
    std::int64_t position = 0;
    // The cluster of the file's `index`-th 512 bytes, valid while no cluster has been freed.
    std::uint64_t epoch = 0;
    int index = -1;
    int cluster = 0;
    bool dated = false;    // SetFileDate was called: writes keep that date
    bool checked = false;  // the chain was found whole and long enough for the size
  };

  // ---- Sectors --------------------------------------------------------------------------------
  // The sectors read so far live in chunks of kChunkSectors, each at a fixed address once given
  // one (a service that lists a folder and reads a file needs one chunk). place_[s] is sector
  // s's place among them plus one, 0 while it has none; loaded_[s] tells whether the place holds
  // the sector's bytes.
  static constexpr int kChunkSectors = 64;

  unsigned char* Place(int sector) {
    const int place = place_[static_cast<std::size_t>(sector)] - 1;
    return chunks_[static_cast<std::size_t>(place / kChunkSectors)].get() +
           static_cast<std::size_t>(place % kChunkSectors) * kSectorBytes;
  }
  const unsigned char* Place(int sector) const {
    return const_cast<FloppyImage*>(this)->Place(sector);
  }
  // Reads the sector's bytes from the store into its place; false when the store fails.
  bool Load(int sector) {
    std::int16_t& place = place_[static_cast<std::size_t>(sector)];
    if (place == 0) {
      if (kept_ % kChunkSectors == 0) {
        // Not zeroed: a place is written whole before it is read.
        chunks_.emplace_back(new unsigned char[std::size_t{kChunkSectors} * kSectorBytes]);
      }
      place = static_cast<std::int16_t>(++kept_);
    }
    const bool ok = store_->Read(std::int64_t{sector} * kSectorBytes, Place(sector), kSectorBytes);
    loaded_[static_cast<std::size_t>(sector)] = ok;
    return ok;
  }
  // nullptr when the store cannot give the sector.
  const unsigned char* Sector(int sector) {
    if (sector < 0 || sector >= std::ssize(place_)) return nullptr;
    if (!loaded_[static_cast<std::size_t>(sector)] && !Load(sector)) return nullptr;
    return Place(sector);
  }
  // The bytes at `offset` (within one sector), marked to be written back.
  unsigned char* Mutable(std::size_t offset) {
    const int sector = static_cast<int>(offset / kSectorBytes);
    if (Sector(sector) == nullptr) return nullptr;
    const auto at = std::lower_bound(dirty_.begin(), dirty_.end(), sector);
    if (at == dirty_.end() || *at != sector) {
      dirty_.insert(at, sector);
      std::array<unsigned char, kSectorBytes>& before = before_[sector];
      std::memcpy(before.data(), Place(sector), kSectorBytes);
    }
    return Place(sector) + offset % kSectorBytes;
  }
  // The bytes at `offset` (within one sector), read: the sector is loaded by the caller (a
  // folder walk loads it).
  const unsigned char* At(std::size_t offset) const {
    assert(loaded_[offset / kSectorBytes]);
    return Place(static_cast<int>(offset / kSectorBytes)) + offset % kSectorBytes;
  }

  // Writes the marked sectors back, runs of neighbours at once, from the last sector to the
  // first: a file's data and a subfolder's clusters (the volume's end) before the root folder,
  // and the FAT last, so that nothing points at sectors not yet written. When the store fails a
  // write, every sector of the change is put back as it was before it (a sector the store
  // already holds unchanged, as a failed write into a hole of a sparse file leaves it, is not
  // written again): the call fails and the image is as before it. False; and, when even that
  // fails, the diskette unreadable from then on.
  bool Flush() {
    std::size_t end = dirty_.size();
    bool ok = true;
    while (ok && end > 0) {
      std::size_t begin = end - 1;
      while (begin > 0 && dirty_[begin - 1] + 1 == dirty_[begin]) --begin;
      run_.clear();
      for (std::size_t i = begin; i < end; ++i) {
        run_.insert(run_.end(), Place(dirty_[i]), Place(dirty_[i]) + kSectorBytes);
      }
      ok = store_->Write(std::int64_t{dirty_[begin]} * kSectorBytes, run_.data(),
                         static_cast<int>(run_.size()));
      if (ok) end = begin;
    }
    if (!ok && !Undo()) readable_ = writable_ = false;
    dirty_.clear();
    before_.clear();
    return ok;
  }
  // Puts every sector of a failed Flush back as before_ holds it, in the store and in its place.
  // False when the store fails that too.
  bool Undo() {
    std::array<unsigned char, kSectorBytes> now;
    for (const int sector : dirty_) {
      const std::array<unsigned char, kSectorBytes>& before = before_[sector];
      const std::int64_t offset = std::int64_t{sector} * kSectorBytes;
      const bool unchanged = store_->Read(offset, now.data(), kSectorBytes) && now == before;
      if (!unchanged && !store_->Write(offset, before.data(), kSectorBytes)) return false;
      std::memcpy(Place(sector), before.data(), kSectorBytes);
    }
    fats_agree_ = false;
    ++epoch_;
    return true;
  }

  // Forgets the changes of a call that fails before writing them: their sectors are read back
  // from the store at once, so that open files and listings see the image as it is.
  void Drop() {
    bool ok = true;
    for (int s : dirty_) ok = Load(s) && ok;
    dirty_.clear();
    before_.clear();
    fats_agree_ = false;
    ++epoch_;
    if (!ok) readable_ = writable_ = false;
  }

  // ---- The FAT --------------------------------------------------------------------------------
  bool LoadFats() {
    for (int s = kFatStart; s < geo_.RootStart(); ++s) {
      if (Sector(s) == nullptr) return false;
    }
    return true;
  }
  // Entry `cluster` of the first FAT (loaded by LoadFats).
  int Fat(int cluster) const {
    const std::size_t at = static_cast<std::size_t>(kFatStart) * kSectorBytes +
                           static_cast<std::size_t>(cluster) * 3 / 2;
    const int pair = At(at)[0] | At(at + 1)[0] << 8;
    return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
  }
  // Sets entry `cluster` in both copies.
  void SetFat(int cluster, int value) {
    for (int copy = 0; copy < 2; ++copy) {
      const std::size_t at =
          static_cast<std::size_t>(kFatStart + copy * geo_.fat_sectors) * kSectorBytes +
          static_cast<std::size_t>(cluster) * 3 / 2;
      unsigned char* low = Mutable(at);
      unsigned char* high = Mutable(at + 1);
      if ((cluster & 1) != 0) {
        *low = static_cast<unsigned char>((*low & 0x0F) | (value & 0x0F) << 4);
        *high = static_cast<unsigned char>((value >> 4) & 0xFF);
      } else {
        *low = static_cast<unsigned char>(value & 0xFF);
        *high = static_cast<unsigned char>((*high & 0xF0) | ((value >> 8) & 0x0F));
      }
    }
  }
  bool IsDataCluster(int cluster) const {
    return cluster >= kFirstCluster && cluster <= geo_.LastCluster();
  }
  static bool IsEnd(int value) { return value >= 0xFF8; }
  // The first sector of `cluster`.
  int SectorOf(int cluster) const {
    return geo_.DataStart() + (cluster - kFirstCluster) * geo_.sectors_per_cluster;
  }
  // The byte offset in the image of byte `position` of a chain of `clusters`.
  std::size_t OffsetIn(const std::vector<int>& clusters, std::int64_t position) const {
    const int cluster = clusters[static_cast<std::size_t>(position / geo_.ClusterBytes())];
    return static_cast<std::size_t>(SectorOf(cluster)) * kSectorBytes +
           static_cast<std::size_t>(position % geo_.ClusterBytes());
  }

  // The clusters of the chain from `first`: nullopt when it leaves the data area, meets a free
  // or bad cluster, or loops before its end. An empty chain for cluster 0.
  std::optional<std::vector<int>> Chain(int first) {
    std::vector<int> chain;
    if (first == 0) return chain;
    std::bitset<kMaxClusterNumber> seen;
    for (int cluster = first;;) {
      if (!IsDataCluster(cluster) || seen[static_cast<std::size_t>(cluster)]) return std::nullopt;
      seen[static_cast<std::size_t>(cluster)] = true;
      chain.push_back(cluster);
      const int next = Fat(cluster);
      if (IsEnd(next)) return chain;
      cluster = next;
    }
  }
  // Frees what can be found of the chain from `first`, stopping where it goes wrong.
  void FreeChain(int first) {
    std::bitset<kMaxClusterNumber> seen;
    for (int cluster = first; IsDataCluster(cluster) && !seen[static_cast<std::size_t>(cluster)];) {
      seen[static_cast<std::size_t>(cluster)] = true;
      const int next = Fat(cluster);
      if (next == 0) break;
      SetFat(cluster, 0);
      if (IsEnd(next)) break;
      cluster = next;
    }
    ++epoch_;
  }
  // `count` free clusters, lowest first, or nullopt when there are fewer.
  std::optional<std::vector<int>> FreeClusters(int count) {
    std::vector<int> found;
    for (int cluster = kFirstCluster; cluster <= geo_.LastCluster() && std::ssize(found) < count;
         ++cluster) {
      if (Fat(cluster) == 0) found.push_back(cluster);
    }
    if (std::ssize(found) < count) return std::nullopt;
    return found;
  }
  // Links `clusters` into a chain after `last` (0: a new chain) and ends it.
  void LinkChain(int last, const std::vector<int>& clusters) {
    for (int cluster : clusters) {
      if (last != 0) SetFat(last, cluster);
      last = cluster;
    }
    if (last != 0) SetFat(last, kEndOfChain);
  }

  // ---- Changes ------------------------------------------------------------------------------
  // Begins a change: false on a diskette that cannot be written. The first change to an image
  // whose FAT copies differ makes the second a copy of the first, so that both agree after it.
  bool BeginChange() {
    if (!writable_ || !LoadFats()) return false;
    if (!fats_agree_) {
      const std::size_t first = static_cast<std::size_t>(kFatStart) * kSectorBytes;
      const std::size_t bytes = static_cast<std::size_t>(geo_.fat_sectors) * kSectorBytes;
      for (int s = 0; s < geo_.fat_sectors; ++s) {
        const std::size_t one = first + static_cast<std::size_t>(s) * kSectorBytes;
        if (std::memcmp(At(one), At(one + bytes), kSectorBytes) != 0) {
          std::memcpy(Mutable(one + bytes), At(one), kSectorBytes);
        }
      }
      fats_agree_ = true;
    }
    return true;
  }

  // ---- Folders --------------------------------------------------------------------------------
  // How a walk over a folder's slots ended.
  enum class SlotWalk { kStopped, kEnded, kUnreadable };
  // Calls `visit` with the byte offset of each entry slot of `folder` in order, its sector
  // loaded, until it returns true (kStopped); for a subfolder as far as its chain can be
  // followed (kEnded). Sectors are read as the walk reaches them: kUnreadable when one cannot be.
  template <typename Visit>
  SlotWalk VisitSlots(Folder folder, Visit visit) {
    auto sector = [&](int s) {
      if (Sector(s) == nullptr) return SlotWalk::kUnreadable;
      for (int i = 0; i < kSectorBytes / kEntryBytes; ++i) {
        if (visit(static_cast<std::size_t>(s) * kSectorBytes +
                  static_cast<std::size_t>(i) * kEntryBytes)) {
          return SlotWalk::kStopped;
        }
      }
      return SlotWalk::kEnded;
    };
    if (folder == kRoot) {
      for (int s = geo_.RootStart(); s < geo_.DataStart(); ++s) {
        if (const SlotWalk walk = sector(s); walk != SlotWalk::kEnded) return walk;
      }
      return SlotWalk::kEnded;
    }
    std::bitset<kMaxClusterNumber> seen;
    for (int cluster = folder; IsDataCluster(cluster) && !seen[static_cast<std::size_t>(cluster)];
         cluster = Fat(cluster)) {
      seen[static_cast<std::size_t>(cluster)] = true;
      for (int s = 0; s < geo_.sectors_per_cluster; ++s) {
        if (const SlotWalk walk = sector(SectorOf(cluster) + s); walk != SlotWalk::kEnded) {
          return walk;
        }
      }
    }
    return SlotWalk::kEnded;
  }
  // A slot that holds a file or folder a listing shows (".", ".." included).
  bool IsLive(std::size_t slot) const {
    const unsigned char* entry = At(slot);
    return entry[0] != kEntryEnd && entry[0] != kEntryFree && (entry[kDirAttr] & kAttrVolume) == 0;
  }
  // The live entries of `folder`, up to the end mark.
  std::optional<std::vector<std::size_t>> Entries(Folder folder) {
    std::vector<std::size_t> live;
    const SlotWalk walk = VisitSlots(folder, [&](std::size_t slot) {
      if (At(slot)[0] == kEntryEnd) return true;
      if (IsLive(slot)) live.push_back(slot);
      return false;
    });
    if (walk == SlotWalk::kUnreadable) return std::nullopt;
    return live;
  }
  // The live entry of `folder` named `name` ("." and ".." never match), or nullopt.
  std::optional<std::size_t> Find(Folder folder, std::string_view name) {
    std::optional<std::size_t> found;
    VisitSlots(folder, [&](std::size_t slot) {
      if (At(slot)[0] == kEntryEnd) return true;
      if (!IsLive(slot)) return false;
      const std::string entry_name = EntryName(At(slot));
      if (entry_name != "." && entry_name != ".." && EqualsIgnoringCase(entry_name, name)) {
        found = slot;
        return true;
      }
      return false;
    });
    return found;
  }
  static int Attr(const unsigned char* entry) { return entry[kDirAttr] & kEntryAttrBits; }
  static bool IsFolderEntry(const unsigned char* entry) {
    return (entry[kDirAttr] & kAttrDirectory) != 0;
  }
  static int FirstCluster(const unsigned char* entry) { return Get16(entry + kDirCluster); }

  std::string DriveDir(char letter) const {
    if (!readable_ || Upper(static_cast<unsigned char>(letter)) != drive_) return "";
    return dir_.empty() ? std::string{drive_, ':', '\\'} : dir_;
  }

  // What `text` names on this drive, every folder on the way existing; nullopt otherwise.
  std::optional<Target> Resolve(std::string_view text) {
    if (!readable_ || !LoadFats()) return std::nullopt;
    std::optional<WindowsPath> parsed =
        ParseWindowsPath(text, drive_, [this](char letter) { return DriveDir(letter); });
    if (!parsed.has_value() || parsed->drive != drive_ || parsed->Text().size() > kMaxPath) {
      return std::nullopt;
    }
    Target target;
    target.path = std::move(*parsed);
    if (target.IsRoot()) return target;
    std::vector<int> above;  // the folders walked through, so that a cycle ends the walk
    Folder folder = kRoot;
    const std::vector<std::string>& parts = target.path.parts;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      const std::optional<std::size_t> slot = Find(folder, parts[i]);
      if (!slot.has_value() || !IsFolderEntry(At(*slot))) return std::nullopt;
      folder = FirstCluster(At(*slot));
      if (!IsDataCluster(folder) || std::find(above.begin(), above.end(), folder) != above.end()) {
        return std::nullopt;
      }
      above.push_back(folder);
    }
    target.parent = folder;
    target.entry = Find(folder, parts.back());
    return target;
  }
  // The folder a target names, or nullopt when it names none.
  std::optional<Folder> FolderOf(const Target& target) const {
    if (target.IsRoot()) return kRoot;
    if (!target.entry.has_value() || !IsFolderEntry(At(*target.entry))) return std::nullopt;
    const int cluster = FirstCluster(At(*target.entry));
    if (!IsDataCluster(cluster)) return std::nullopt;
    return cluster;
  }
  bool IsFile(const Target& target) const {
    return target.entry.has_value() && !IsFolderEntry(At(*target.entry)) &&
           !target.path.trailing_separator;
  }

  // A free slot in `folder` for a new entry, growing a subfolder by a cluster when it is full.
  // The root cannot grow. nullopt when there is no room; nothing is changed then.
  std::optional<std::size_t> NewSlot(Folder folder, int clusters_after) {
    std::optional<std::size_t> free;
    const SlotWalk walk = VisitSlots(folder, [&](std::size_t slot) {
      const unsigned char first = At(slot)[0];
      if (first != kEntryEnd && first != kEntryFree) return false;
      free = slot;
      return true;
    });
    if (walk == SlotWalk::kStopped) return free;
    if (walk == SlotWalk::kUnreadable || folder == kRoot) return std::nullopt;
    const std::optional<std::vector<int>> chain = Chain(folder);
    const std::optional<std::vector<int>> added = FreeClusters(1 + clusters_after);
    if (!chain.has_value() || chain->empty() || !added.has_value()) return std::nullopt;
    const int cluster = added->front();
    if (!ZeroCluster(cluster)) return std::nullopt;
    LinkChain(chain->back(), {cluster});
    return static_cast<std::size_t>(SectorOf(cluster)) * kSectorBytes;
  }
  bool ZeroCluster(int cluster) {
    for (int s = 0; s < geo_.sectors_per_cluster; ++s) {
      unsigned char* at = Mutable(static_cast<std::size_t>(SectorOf(cluster) + s) * kSectorBytes);
      if (at == nullptr) return false;
      std::memset(at, 0, kSectorBytes);
    }
    return true;
  }
  // Writes a new entry into `slot`.
  void WriteEntry(std::size_t slot, const std::array<unsigned char, 11>& name, int attr,
                  int cluster, DosDateTime date) {
    unsigned char* entry = Mutable(slot);
    std::memset(entry, 0, kEntryBytes);
    std::memcpy(entry + kDirName, name.data(), name.size());
    entry[kDirAttr] = static_cast<unsigned char>(attr);
    SetDate(entry, date);
    Put16(entry + kDirCreateTime, static_cast<int>(date & 0xFFFF));
    Put16(entry + kDirCreateDate, static_cast<int>((date >> 16) & 0xFFFF));
    Put16(entry + kDirCluster, cluster);
  }
  static void SetDate(unsigned char* entry, DosDateTime date) {
    Put16(entry + kDirWriteTime, static_cast<int>(date & 0xFFFF));
    Put16(entry + kDirWriteDate, static_cast<int>((date >> 16) & 0xFFFF));
    Put16(entry + kDirAccessDate, static_cast<int>((date >> 16) & 0xFFFF));
  }
  static DosDateTime DateOf(const unsigned char* entry) {
    const auto value =
        static_cast<DosDateTime>(static_cast<std::uint32_t>(Get16(entry + kDirWriteDate)) << 16 |
                                 static_cast<std::uint32_t>(Get16(entry + kDirWriteTime)));
    return SplitDosDateTime(value).has_value() ? value : kNoDate;
  }
  // Marks the entry at `slot` deleted, and the long-name entries that belong to it.
  void RemoveEntry(Folder folder, std::size_t slot) {
    std::vector<std::size_t> before;
    const SlotWalk walk = VisitSlots(folder, [&](std::size_t at) {
      if (at == slot) return true;
      before.push_back(at);
      return false;
    });
    const unsigned char checksum = LongNameChecksum(At(slot));
    if (walk == SlotWalk::kStopped) {
      auto it = before.end();
      while (it != before.begin()) {
        --it;
        const unsigned char* entry = At(*it);
        if (entry[0] == kEntryFree || entry[0] == kEntryEnd || entry[kDirAttr] != kAttrLongName ||
            entry[13] != checksum) {
          break;
        }
        *Mutable(*it) = kEntryFree;
      }
    }
    *Mutable(slot) = kEntryFree;
  }
  bool IsOpen(std::size_t entry) const {
    return std::any_of(handles_.begin(), handles_.end(),
                       [entry](const OpenFile& f) { return f.open && f.entry == entry; });
  }

  // ---- Files ----------------------------------------------------------------------------------
  int Open(const std::string& path, bool writable);
  int Adopt(std::size_t entry, bool writable);
  OpenFile* HandleOf(int handle) {
    if (!readable_ || handle < kFirstHandle) return nullptr;
    const auto index = static_cast<std::size_t>(handle - kFirstHandle);
    if (index >= handles_.size() || !handles_[index].open) return nullptr;
    return &handles_[index];
  }
  // The cluster holding the file's `index`-th 512 bytes, or nullopt past its chain.
  std::optional<int> ClusterAt(OpenFile& file, int index);

  std::unique_ptr<FloppyImageStore> store_;
  char drive_;
  bool readable_ = false;
  bool writable_ = false;
  bool fats_agree_ = false;
  Geometry geo_ = k1440K;  // the image's, when it is readable
  std::vector<std::int16_t> place_;
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  int kept_ = 0;  // places given out
  std::vector<bool> loaded_;
  std::vector<int> dirty_;  // the sectors to write back, in order
  // What each sector of dirty_ held before the change.
  std::map<int, std::array<unsigned char, kSectorBytes>> before_;
  std::vector<unsigned char> run_;  // Flush's buffer
  std::uint64_t epoch_ = 0;
  std::string dir_;  // the current folder, "" for the root
  std::vector<OpenFile> handles_;
  ListingTable listings_;
};

int FloppyImage::Adopt(std::size_t entry, bool writable) {
  auto slot = std::find_if(handles_.begin(), handles_.end(),
                           [](const OpenFile& open) { return !open.open; });
  if (slot == handles_.end()) slot = handles_.emplace(handles_.end());
  *slot = OpenFile{};
  slot->open = true;
  slot->writable = writable;
  slot->entry = entry;
  return kFirstHandle + static_cast<int>(slot - handles_.begin());
}

int FloppyImage::Open(const std::string& path, bool writable) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || !IsFile(*target)) return -1;
  if (writable && (!writable_ || (Attr(At(*target->entry)) & kAttrReadOnly) != 0)) return -1;
  return Adopt(*target->entry, writable);
}

int FloppyImage::Create(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || target->IsRoot() || target->path.trailing_separator) return -1;
  const DosDateTime now = Now();
  if (target->entry.has_value()) {
    const std::size_t slot = *target->entry;
    if ((Attr(At(slot)) & (kAttrDirectory | kAttrReadOnly)) != 0 || !BeginChange()) return -1;
    // Made anew: empty, the archive bit alone, dated now.
    const int first = FirstCluster(At(slot));
    if (IsDataCluster(first)) FreeChain(first);
    unsigned char* entry = Mutable(slot);
    entry[kDirAttr] = kAttrArchive;
    Put16(entry + kDirCluster, 0);
    Put32(entry + kDirSize, 0);
    SetDate(entry, now);
    if (!Flush()) return -1;
    return Adopt(slot, true);
  }
  const std::optional<std::array<unsigned char, 11>> name = ShortName(target->path.parts.back());
  if (!name.has_value() || !BeginChange()) return -1;
  const std::optional<std::size_t> slot = NewSlot(target->parent, 0);
  if (!slot.has_value()) {
    Drop();
    return -1;
  }
  WriteEntry(*slot, *name, kAttrArchive, 0, now);
  if (!Flush()) return -1;
  return Adopt(*slot, true);
}

int FloppyImage::CreateNew(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || target->IsRoot() || target->path.trailing_separator) return -1;
  // Names are one whatever their case, so the entry found is the name in every spelling.
  if (target->entry.has_value()) return kNameTaken;
  return Create(path);
}

std::int64_t FloppyImage::Seek(int handle, std::int64_t offset) {
  OpenFile* file = HandleOf(handle);
  if (file == nullptr || offset < 0) return -1;
  file->position = offset;
  return offset;
}

std::optional<int> FloppyImage::ClusterAt(OpenFile& file, int index) {
  if (index < 0 || index >= geo_.Clusters()) return std::nullopt;
  int at = 0;
  int cluster = FirstCluster(At(file.entry));
  if (file.epoch == epoch_ && file.index >= 0 && file.index <= index) {
    at = file.index;
    cluster = file.cluster;
  }
  for (; at < index; ++at) {
    if (!IsDataCluster(cluster)) return std::nullopt;
    cluster = Fat(cluster);
  }
  if (!IsDataCluster(cluster)) return std::nullopt;
  file.epoch = epoch_;
  file.index = index;
  file.cluster = cluster;
  return cluster;
}

int FloppyImage::Read(int handle, void* buffer, int count) {
  OpenFile* file = HandleOf(handle);
  if (file == nullptr || count < 0 || (buffer == nullptr && count > 0) || !LoadFats()) return -1;
  const std::int64_t size = Get32(At(file->entry) + kDirSize);
  if (!file->checked) {
    // A chain that loops, leaves the volume or ends early would give other files' bytes or
    // repeat its own: a damaged file, read as a read error.
    const int first = FirstCluster(At(file->entry));
    const std::optional<std::vector<int>> chain = Chain(size == 0 && first == 0 ? 0 : first);
    if (!chain.has_value() || std::ssize(*chain) * geo_.ClusterBytes() < size) return -1;
    file->checked = true;
  }
  if (file->position >= size || count == 0) return 0;
  const int total = static_cast<int>(std::min<std::int64_t>(count, size - file->position));
  auto* out = static_cast<unsigned char*>(buffer);
  int done = 0;
  while (done < total) {
    const std::int64_t position = file->position + done;
    const std::optional<int> cluster =
        ClusterAt(*file, static_cast<int>(position / geo_.ClusterBytes()));
    const int within_cluster = static_cast<int>(position % geo_.ClusterBytes()) / kSectorBytes;
    const unsigned char* sector =
        cluster.has_value() ? Sector(SectorOf(*cluster) + within_cluster) : nullptr;
    if (sector == nullptr) return -1;  // the chain ends before the size: a damaged file
    const int within = static_cast<int>(position % kSectorBytes);
    const int part = std::min(total - done, kSectorBytes - within);
    std::memcpy(out + done, sector + within, static_cast<std::size_t>(part));
    done += part;
  }
  file->position += done;
  return done;
}

int FloppyImage::Write(int handle, const void* buffer, int count) {
  OpenFile* file = HandleOf(handle);
  if (file == nullptr || !file->writable || count < 0 || (buffer == nullptr && count > 0)) {
    return -1;
  }
  if (count == 0) return 0;
  if (file->position + count > geo_.DataBytes() || !BeginChange()) return -1;
  const std::size_t slot = file->entry;
  const std::int64_t size = Get32(At(slot) + kDirSize);
  const std::int64_t end = std::max<std::int64_t>(size, file->position + count);
  const int needed = static_cast<int>((end + geo_.ClusterBytes() - 1) / geo_.ClusterBytes());
  // The chain as it is, then enough new clusters for the new end: all found before any change.
  const int first = FirstCluster(At(slot));
  const std::optional<std::vector<int>> chain = Chain(IsDataCluster(first) ? first : 0);
  if (!chain.has_value()) {
    Drop();
    return -1;
  }
  const int have = static_cast<int>(chain->size());
  std::vector<int> added;
  if (needed > have) {
    std::optional<std::vector<int>> free = FreeClusters(needed - have);
    if (!free.has_value()) {
      Drop();  // the diskette is full
      return -1;
    }
    added = std::move(*free);
  }
  std::vector<int> clusters = *chain;
  clusters.insert(clusters.end(), added.begin(), added.end());
  LinkChain(chain->empty() ? 0 : chain->back(), added);
  unsigned char* entry = Mutable(slot);
  if (chain->empty() && !added.empty()) Put16(entry + kDirCluster, added.front());

  // Zeros between the old end and the position, then the bytes.
  auto put = [&](std::int64_t position, const unsigned char* bytes, std::int64_t length) {
    while (length > 0) {
      const int within = static_cast<int>(position % kSectorBytes);
      const int part = static_cast<int>(std::min<std::int64_t>(length, kSectorBytes - within));
      unsigned char* at = Mutable(OffsetIn(clusters, position));
      if (at == nullptr) return false;
      if (bytes != nullptr) {
        std::memcpy(at, bytes, static_cast<std::size_t>(part));
        bytes += part;
      } else {
        std::memset(at, 0, static_cast<std::size_t>(part));
      }
      position += part;
      length -= part;
    }
    return true;
  };
  bool ok = true;
  if (file->position > size) ok = put(size, nullptr, file->position - size);
  ok = ok && put(file->position, static_cast<const unsigned char*>(buffer), count);
  if (!ok) {
    Drop();  // a data sector could not be read: the change is dropped whole
    return -1;
  }
  entry = Mutable(slot);
  Put32(entry + kDirSize, static_cast<std::uint32_t>(end));
  entry[kDirAttr] = static_cast<unsigned char>(entry[kDirAttr] | kAttrArchive);
  if (!file->dated) SetDate(entry, Now());
  if (!Flush()) return -1;
  file->position += count;
  return count;
}

bool FloppyImage::Close(int handle) {
  OpenFile* file = HandleOf(handle);
  if (file == nullptr) return false;
  file->open = false;
  return true;
}

DosDateTime FloppyImage::GetFileDate(int handle) {
  OpenFile* file = HandleOf(handle);
  return file == nullptr ? kNoDate : DateOf(At(file->entry));
}

bool FloppyImage::SetFileDate(int handle, DosDateTime date) {
  OpenFile* file = HandleOf(handle);
  if (file == nullptr || !file->writable || !SplitDosDateTime(date).has_value() || !BeginChange()) {
    return false;
  }
  SetDate(Mutable(file->entry), date);
  file->dated = true;
  return Flush();
}

int FloppyImage::GetFileAttr(int handle) {
  OpenFile* file = HandleOf(handle);
  return file == nullptr ? -1 : Attr(At(file->entry));
}

std::int64_t FloppyImage::GetFileSize(int handle) {
  OpenFile* file = HandleOf(handle);
  return file == nullptr ? -1 : std::int64_t{Get32(At(file->entry) + kDirSize)};
}

bool FloppyImage::FileExists(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  return target.has_value() && IsFile(*target);
}

bool FloppyImage::DeleteFile(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || !IsFile(*target) || (Attr(At(*target->entry)) & kAttrReadOnly) != 0 ||
      IsOpen(*target->entry) || !BeginChange()) {
    return false;
  }
  const int first = FirstCluster(At(*target->entry));
  if (IsDataCluster(first)) FreeChain(first);
  RemoveEntry(target->parent, *target->entry);
  return Flush();
}

bool FloppyImage::CreateDir(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || target->IsRoot() || target->entry.has_value()) return false;
  const std::optional<std::array<unsigned char, 11>> name = ShortName(target->path.parts.back());
  if (!name.has_value() || !BeginChange()) return false;
  const std::optional<std::size_t> slot = NewSlot(target->parent, 1);
  const std::optional<std::vector<int>> cluster = FreeClusters(1);
  if (!slot.has_value() || !cluster.has_value() || !ZeroCluster(cluster->front())) {
    Drop();
    return false;
  }
  const int own = cluster->front();
  LinkChain(0, {own});
  const DosDateTime now = Now();
  std::array<unsigned char, 11> dot;
  dot.fill(' ');
  dot[0] = '.';
  const std::size_t base = static_cast<std::size_t>(SectorOf(own)) * kSectorBytes;
  WriteEntry(base, dot, kAttrDirectory, own, now);
  dot[1] = '.';
  WriteEntry(base + kEntryBytes, dot, kAttrDirectory, target->parent, now);
  WriteEntry(*slot, *name, kAttrDirectory, own, now);
  return Flush();
}

bool FloppyImage::RemoveDir(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || target->IsRoot()) return false;
  const std::optional<Folder> folder = FolderOf(*target);
  if (!folder.has_value() || (Attr(At(*target->entry)) & kAttrReadOnly) != 0) return false;
  if (!dir_.empty() && EqualsIgnoringCase(dir_, target->path.Text())) return false;
  const std::optional<std::vector<std::size_t>> entries = Entries(*folder);
  if (!entries.has_value()) return false;
  for (std::size_t slot : *entries) {
    const std::string name = EntryName(At(slot));
    if (name != "." && name != "..") return false;
  }
  if (!BeginChange()) return false;
  FreeChain(*folder);
  RemoveEntry(target->parent, *target->entry);
  return Flush();
}

int FloppyImage::GetAttr(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value()) return -1;
  if (target->IsRoot()) return kAttrDirectory;
  if (!target->entry.has_value()) return -1;
  const int attr = Attr(At(*target->entry));
  if (target->path.trailing_separator && (attr & kAttrDirectory) == 0) return -1;
  return attr;
}

bool FloppyImage::SetAttr(const std::string& path, int attr) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || target->IsRoot() || !target->entry.has_value()) return false;
  const int old = Attr(At(*target->entry));
  if (target->path.trailing_separator && (old & kAttrDirectory) == 0) return false;
  if (!BeginChange()) return false;
  unsigned char* entry = Mutable(*target->entry);
  entry[kDirAttr] = static_cast<unsigned char>((attr & kSettableBits) | (old & kAttrDirectory));
  return Flush();
}

int FloppyImage::FindFirst(const std::string& pattern, int mask, SearchRec& rec) {
  rec.handle = -1;
  const auto [folder_text, name_pattern] = SplitPattern(pattern);
  if (name_pattern.empty()) return kErrorFileNotFound;
  const std::optional<Target> target = Resolve(folder_text);
  if (!target.has_value()) return kErrorPathNotFound;
  const std::optional<Folder> folder = FolderOf(*target);
  if (!folder.has_value()) return kErrorPathNotFound;
  const std::optional<std::vector<std::size_t>> entries = Entries(*folder);
  if (!entries.has_value()) return kErrorPathNotFound;

  listings_.Begin();
  const int excluded = ~mask & (kAttrHidden | kAttrSystem | kAttrDirectory);
  // "." and ".." first, as DOS lists a subfolder, whatever their slots.
  std::vector<std::size_t> ordered;
  for (const char* dots : {".", ".."}) {
    for (std::size_t entry : *entries) {
      if (EntryName(At(entry)) == dots) ordered.push_back(entry);
    }
  }
  for (std::size_t entry : *entries) {
    const std::string name = EntryName(At(entry));
    if (name != "." && name != "..") ordered.push_back(entry);
  }
  for (std::size_t entry : ordered) {
    const unsigned char* bytes = At(entry);
    const int attr = Attr(bytes);
    const std::string name = EntryName(bytes);
    if ((attr & excluded) != 0 || name.empty() || !MatchesPattern(name_pattern, name)) continue;
    SearchRec& found = listings_.Add();
    found.name = name;
    found.attr = attr;
    found.size = (attr & kAttrDirectory) != 0 ? 0 : Get32(bytes + kDirSize);
    found.time = DateOf(bytes);
  }
  return listings_.Open(rec);
}

int FloppyImage::FindNext(SearchRec& rec) { return listings_.Next(rec); }

void FloppyImage::FindClose(SearchRec& rec) { listings_.Close(rec); }

std::int64_t FloppyImage::DiskSize(char drive) {
  if (!readable_ || Upper(static_cast<unsigned char>(drive)) != drive_) return -1;
  return geo_.DataBytes();
}

bool FloppyImage::SetCurrentDir(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || !FolderOf(*target).has_value()) return false;
  dir_ = target->IsRoot() ? "" : target->path.Text();
  return true;
}

}  // namespace

std::uint32_t NewVolumeSerial() {
  // The time of writing, as FORMAT takes it, mixed with random bits: images made within one
  // second differ too. Never the one given last, so that the disks of one run always differ.
  static std::uint32_t last = 0;
  std::random_device random;
  std::uint32_t serial = static_cast<std::uint32_t>(std::time(nullptr)) ^ random();
  if (serial == last) ++serial;
  last = serial;
  return serial;
}

std::string BlankFloppyImage(FloppyFormat format) {
  const Geometry& g = kGeometries[static_cast<std::size_t>(format)];
  std::string image(static_cast<std::size_t>(g.ImageBytes()), '\0');
  auto* boot = reinterpret_cast<unsigned char*>(image.data());
  boot[0] = 0xEB;  // jmp short to the boot program, nop
  boot[1] = kBootCode - 2;
  boot[2] = 0x90;
  std::memcpy(boot + kBootOem, "TABRIVNT", 8);
  Put16(boot + kBpbBytesPerSector, kSectorBytes);
  boot[kBpbSectorsPerCluster] = static_cast<unsigned char>(g.sectors_per_cluster);
  Put16(boot + kBpbReserved, kFatStart);
  boot[kBpbFats] = 2;
  Put16(boot + kBpbRootEntries, g.root_entries);
  Put16(boot + kBpbSectors, g.sectors);
  boot[kBpbMedia] = static_cast<unsigned char>(g.media);
  Put16(boot + kBpbSectorsPerFat, g.fat_sectors);
  Put16(boot + kBpbSectorsPerTrack, g.sectors_per_track);
  Put16(boot + kBpbHeads, 2);
  Put32(boot + kBpbSectors32, 0);
  boot[kExtSignature] = 0x29;
  Put32(boot + kExtSerial, NewVolumeSerial());
  std::memcpy(boot + kExtLabel, "NO NAME    ", 11);
  std::memcpy(boot + kExtFsType, "FAT12   ", 8);
  std::memcpy(boot + kBootCode, kBootProgram, sizeof kBootProgram);
  std::memcpy(boot + kBootMessage, kBootText, sizeof kBootText);
  boot[kBootSignature] = 0x55;
  boot[kBootSignature + 1] = 0xAA;
  for (int copy = 0; copy < 2; ++copy) {
    unsigned char* fat = boot + (kFatStart + copy * g.fat_sectors) * kSectorBytes;
    fat[0] = static_cast<unsigned char>(g.media);
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  return image;
}

HostImageResult MakeScratchHostFile(const std::string& folder, const std::string& name,
                                    const std::string& bytes, std::string& scratch_path) {
  HostImageResult result;
  bool folder_refused = false;
  if (!image_host::WriteScratchFile(folder, "." + name + ".", bytes, scratch_path, result.cause,
                                    folder_refused)) {
    result.status = folder_refused ? HostImageResult::Status::kCannotWriteFolder
                                   : HostImageResult::Status::kCannotWriteFile;
    result.where = folder_refused ? folder : scratch_path;
  }
  return result;
}

HostImageResult MakeScratchFloppyImage(const std::string& folder, const std::string& name,
                                       std::string& scratch_path) {
  return MakeScratchHostFile(folder, name, BlankFloppyImage(), scratch_path);
}

HostImageResult ReplaceHostFile(const std::string& from, const std::string& to) {
  HostImageResult result;
  if (!image_host::RenameFile(from, to, result.cause)) {
    result.status = HostImageResult::Status::kCannotWriteFile;
    result.where = to;
  }
  return result;
}

void RemoveHostFile(const std::string& host_path) { image_host::RemoveFile(host_path); }

HostImageResult WriteBlankFloppyImage(const std::string& host_path) {
  const auto [folder, name] = image_host::SplitPath(host_path);
  std::string scratch;
  HostImageResult result = MakeScratchFloppyImage(folder, name, scratch);
  if (result.status == HostImageResult::Status::kCannotWriteFile) result.where = host_path;
  if (!result.ok()) return result;
  result = ReplaceHostFile(scratch, host_path);
  if (!result.ok()) RemoveHostFile(scratch);
  return result;
}

HostImageResult PrepareFloppyImage(const std::string& host_path) {
  HostImageResult result;
  switch (image_host::KindOf(host_path, result.cause)) {
    case image_host::Kind::kFile:
      return result;
    case image_host::Kind::kMissing:
      return WriteBlankFloppyImage(host_path);
    case image_host::Kind::kOther:
      result.status = HostImageResult::Status::kNotAFile;
      result.where = host_path;
      return result;
  }
  return result;
}

std::unique_ptr<FileSystem> OpenFloppyImage(std::unique_ptr<FloppyImageStore> store, char drive) {
  return std::make_unique<FloppyImage>(std::move(store), drive);
}

std::unique_ptr<FileSystem> OpenFloppyImage(const std::string& host_path, char drive) {
  return OpenFloppyImage(image_host::OpenStore(host_path), drive);
}

}  // namespace platform
