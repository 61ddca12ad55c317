// The platform's own file service: the backend, and the drive table routing letters to other
// services (drive_table.h).
//
// Implemented:
//  - Every call by path goes to the service of the path's drive. A path without a drive letter
//    ("DISK", "\X") is on the current drive; on a routed drive it is handed on as "A:DISK" or
//    "A:\X", so the service resolves it against its own current folder of that drive.
//  - Handles and listings are the table's own numbers, each naming a service and that
//    service's number. A drive taken out closes what is open on it.
//  - The current drive is the last one a SetCurrentDir made current: a routed letter, or the
//    backend's current drive.
//  - File identities of a routed drive carry the letter and a bit the backend's never set, so
//    that no file of an image is the same file as a host file.
//  - A: and B: take the image file that the host maps there (BackendDriveImage) when no
//    service was put in by InsertDrive: every call by path on the letter looks at the host
//    entry and opens the image anew when it names another file (or the file changed size),
//    taking the old one out as a diskette is taken out; an entry that no longer names a file
//    gives the letter back to the backend.
//
// With nothing in the table and no open routed handle, every call costs one table lookup more
// than the backend's own.
#include "platform/files/drive_table.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_system_backend.h"
#include "platform/files/floppy_image.h"
#include "platform/files/forwarding_file_system.h"

namespace platform {
namespace {

constexpr std::uint64_t kRoutedVolumeBit = std::uint64_t{1} << 63;

// The letter's index 0 to 25, or -1 for anything that is no letter.
int LetterIndex(char drive) {
  if (drive >= 'A' && drive <= 'Z') return drive - 'A';
  if (drive >= 'a' && drive <= 'z') return drive - 'a';
  return -1;
}

char UpperLetter(int index) { return static_cast<char>('A' + index); }

bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && LetterIndex(path[0]) >= 0;
}

// The table, forwarding to the backend (its inner service) what no letter routes elsewhere.
class RoutedFileSystem final : public ForwardingFileSystem {
 public:
  explicit RoutedFileSystem(FileSystem& backend) : ForwardingFileSystem(backend) {}

  // Puts `service` in the letter for good: the host's image there no longer counts.
  void InsertForCaller(int index, std::unique_ptr<FileSystem> service) {
    ForgetHostImage(index);
    Insert(index, std::move(service));
  }
  std::unique_ptr<FileSystem> EjectForCaller(int index) {
    ForgetHostImage(index);
    return Eject(index);
  }

  void Insert(int index, std::unique_ptr<FileSystem> service) {
    std::unique_ptr<FileSystem> old = Eject(index);
    drives_[static_cast<std::size_t>(index)] = std::move(service);
    if (drives_[static_cast<std::size_t>(index)] != nullptr) ++routed_count_;
  }

  std::unique_ptr<FileSystem> Eject(int index) {
    std::unique_ptr<FileSystem>& slot = drives_[static_cast<std::size_t>(index)];
    if (slot == nullptr) return nullptr;
    FileSystem* service = slot.get();
    for (Slot& handle : handles_) {
      if (handle.service == service) {
        service->Close(handle.inner);
        handle = Slot{nullptr, -1, true};  // closed under its owner: fails until freed
      }
    }
    for (Slot& listing : listings_) {
      if (listing.service == service) {
        SearchRec rec;
        rec.handle = listing.inner;
        service->FindClose(rec);
        listing = Slot{nullptr, -1, true};
      }
    }
    if (current_ == index) current_ = -1;
    --routed_count_;
    return std::move(slot);
  }

  FileSystem* Service(int index) const { return drives_[static_cast<std::size_t>(index)].get(); }

  // ---- FileSystem ---------------------------------------------------------------------------

  int OpenRead(const std::string& path) override {
    Route r = RouteOf(path);
    return AdoptHandle(r.service, r.service.OpenRead(r.path));
  }
  int OpenReadWrite(const std::string& path) override {
    Route r = RouteOf(path);
    return AdoptHandle(r.service, r.service.OpenReadWrite(r.path));
  }
  int Create(const std::string& path) override {
    Route r = RouteOf(path);
    return AdoptHandle(r.service, r.service.Create(r.path));
  }
  // A failure's code (kNameTaken among them) passes through unmapped.
  int CreateNew(const std::string& path) override {
    Route r = RouteOf(path);
    return AdoptHandle(r.service, r.service.CreateNew(r.path));
  }

  std::int64_t Seek(int handle, std::int64_t offset) override {
    const Slot* s = HandleSlot(handle);
    return s != nullptr ? s->service->Seek(s->inner, offset) : -1;
  }
  int Read(int handle, void* buffer, int count) override {
    const Slot* s = HandleSlot(handle);
    return s != nullptr ? s->service->Read(s->inner, buffer, count) : -1;
  }
  int Write(int handle, const void* buffer, int count) override {
    const Slot* s = HandleSlot(handle);
    return s != nullptr ? s->service->Write(s->inner, buffer, count) : -1;
  }
  bool Close(int handle) override {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return false;
    Slot& s = handles_[static_cast<std::size_t>(handle)];
    if (s.service == nullptr && !s.orphan) return false;
    const bool closed = s.service != nullptr && s.service->Close(s.inner);
    s = Slot{};
    free_handles_.push_back(handle);
    return closed;
  }
  DosDateTime GetFileDate(int handle) override {
    const Slot* s = HandleSlot(handle);
    return s != nullptr ? s->service->GetFileDate(s->inner) : kNoDate;
  }
  bool SetFileDate(int handle, DosDateTime date) override {
    const Slot* s = HandleSlot(handle);
    return s != nullptr && s->service->SetFileDate(s->inner, date);
  }
  int GetFileAttr(int handle) override {
    const Slot* s = HandleSlot(handle);
    return s != nullptr ? s->service->GetFileAttr(s->inner) : -1;
  }
  std::int64_t GetFileSize(int handle) override {
    const Slot* s = HandleSlot(handle);
    return s != nullptr ? s->service->GetFileSize(s->inner) : -1;
  }

  bool FileExists(const std::string& path) override {
    Route r = RouteOf(path);
    return r.service.FileExists(r.path);
  }
  bool DeleteFile(const std::string& path) override {
    Route r = RouteOf(path);
    return r.service.DeleteFile(r.path);
  }
  bool CreateDir(const std::string& path) override {
    Route r = RouteOf(path);
    return r.service.CreateDir(r.path);
  }
  bool RemoveDir(const std::string& path) override {
    Route r = RouteOf(path);
    return r.service.RemoveDir(r.path);
  }
  int GetAttr(const std::string& path) override {
    Route r = RouteOf(path);
    return r.service.GetAttr(r.path);
  }
  bool SetAttr(const std::string& path, int attr) override {
    Route r = RouteOf(path);
    return r.service.SetAttr(r.path, attr);
  }

  int FindFirst(const std::string& pattern, int mask, SearchRec& rec) override {
    Route r = RouteOf(pattern);
    rec.handle = -1;
    const int status = r.service.FindFirst(r.path, mask, rec);
    const int inner = rec.handle;
    rec.handle = -1;
    if (inner < 0) return status;
    rec.handle = Allocate(listings_, free_listings_, Slot{&r.service, inner, false});
    return status;
  }
  int FindNext(SearchRec& rec) override {
    const int mine = rec.handle;
    if (mine < 0 || static_cast<std::size_t>(mine) >= listings_.size() ||
        listings_[static_cast<std::size_t>(mine)].service == nullptr) {
      return kErrorInvalidHandle;
    }
    const Slot& s = listings_[static_cast<std::size_t>(mine)];
    rec.handle = s.inner;
    const int status = s.service->FindNext(rec);
    rec.handle = mine;
    return status;
  }
  void FindClose(SearchRec& rec) override {
    const int mine = rec.handle;
    rec.handle = -1;
    if (mine < 0 || static_cast<std::size_t>(mine) >= listings_.size()) return;
    Slot& s = listings_[static_cast<std::size_t>(mine)];
    if (s.service == nullptr && !s.orphan) return;
    if (s.service != nullptr) {
      SearchRec inner = rec;
      inner.handle = s.inner;
      s.service->FindClose(inner);
    }
    s = Slot{};
    free_listings_.push_back(mine);
  }

  std::int64_t DiskSize(char drive) override {
    RefreshHostImage(LetterIndex(drive));
    return ServiceOf(drive).DiskSize(drive);
  }

  std::string GetCurrentDir() override {
    if (routed_count_ == 0) return Inner().GetCurrentDir();
    const int index = CurrentRouted();
    if (index < 0) return Inner().GetCurrentDir();
    const std::string dir = Service(index)->GetDriveDir(UpperLetter(index));
    return dir.empty() ? std::string{UpperLetter(index), ':', '\\'} : dir;
  }
  std::string GetDriveDir(char drive) override {
    RefreshHostImage(LetterIndex(drive));
    return ServiceOf(drive).GetDriveDir(drive);
  }
  bool SetCurrentDir(const std::string& path) override {
    Route r = RouteOf(path);
    if (!r.service.SetCurrentDir(r.path)) return false;
    current_ = r.index;
    return true;
  }

  bool GetFileIdentity(const std::string& path, FileIdentity& id) override {
    Route r = RouteOf(path);
    if (!r.service.GetFileIdentity(r.path, id)) return false;
    if (r.index >= 0) {
      id.volume = kRoutedVolumeBit | (id.volume << 5) | static_cast<std::uint64_t>(r.index);
    }
    return true;
  }

 private:
  // A handle or listing of the table: the service that holds it and that service's number.
  // An orphan was closed when its drive was taken out; its number stays taken until closed.
  struct Slot {
    FileSystem* service = nullptr;
    int inner = -1;
    bool orphan = false;
  };

  // Where a call by path goes: the service, the path to hand it, and the routed letter's
  // index (-1 for the backend).
  struct Route {
    FileSystem& service;
    std::string path;
    int index;
  };

  FileSystem& ServiceOf(char drive) {
    const int index = LetterIndex(drive);
    if (index < 0 || routed_count_ == 0) return Inner();
    FileSystem* service = Service(index);
    return service != nullptr ? *service : Inner();
  }

  // The index of the current drive when it is a routed one, else -1.
  int CurrentRouted() {
    if (current_ >= 0) return current_;
    const std::string dir = Inner().GetCurrentDir();
    const int index = dir.empty() ? -1 : LetterIndex(dir[0]);
    return index >= 0 && Service(index) != nullptr ? index : -1;
  }

  // The floppy letters whose host entry may be an image file.
  static constexpr int kHostImageLetters = 2;  // A: and B:

  void ForgetHostImage(int index) {
    if (index >= 0 && index < kHostImageLetters) {
      host_images_[static_cast<std::size_t>(index)].reset();
    }
  }

  // Brings a floppy letter in line with the image file the host maps there, unless a caller
  // has put a service in it. `index` may be anything.
  void RefreshHostImage(int index) {
    if (index < 0 || index >= kHostImageLetters) return;
    std::optional<HostDriveImage>& known = host_images_[static_cast<std::size_t>(index)];
    if (Service(index) != nullptr && !known.has_value()) return;  // the caller's
    std::optional<HostDriveImage> now = BackendDriveImage(UpperLetter(index));
    if (now == known) return;
    if (known.has_value()) Eject(index);
    known = std::move(now);
    if (known.has_value()) Insert(index, OpenFloppyImage(known->host_path, UpperLetter(index)));
  }

  Route RouteOf(const std::string& path) {
    if (HasDriveLetter(path)) RefreshHostImage(LetterIndex(path[0]));
    if (routed_count_ == 0) return Route{Inner(), path, -1};
    if (HasDriveLetter(path)) {
      const int index = LetterIndex(path[0]);
      FileSystem* service = Service(index);
      if (service == nullptr) return Route{Inner(), path, -1};
      return Route{*service, path, index};
    }
    const int index = CurrentRouted();
    if (index < 0) return Route{Inner(), path, -1};
    return Route{*Service(index), std::string{UpperLetter(index), ':'} + path, index};
  }

  static int Allocate(std::vector<Slot>& slots, std::vector<int>& free, Slot slot) {
    if (!free.empty()) {
      const int id = free.back();
      free.pop_back();
      slots[static_cast<std::size_t>(id)] = slot;
      return id;
    }
    slots.push_back(slot);
    return static_cast<int>(slots.size() - 1);
  }

  int AdoptHandle(FileSystem& service, int inner) {
    if (inner < 0) return inner;
    return Allocate(handles_, free_handles_, Slot{&service, inner, false});
  }

  const Slot* HandleSlot(int handle) const {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return nullptr;
    const Slot& s = handles_[static_cast<std::size_t>(handle)];
    return s.service != nullptr ? &s : nullptr;
  }

  std::array<std::unique_ptr<FileSystem>, 26> drives_;
  // The host's image file in each floppy letter while the table holds it open.
  std::array<std::optional<HostDriveImage>, kHostImageLetters> host_images_;
  int routed_count_ = 0;
  int current_ = -1;  // the routed drive made current last, or -1: the backend's
  std::vector<Slot> handles_;
  std::vector<int> free_handles_;
  std::vector<Slot> listings_;
  std::vector<int> free_listings_;
};

RoutedFileSystem& Routed() {
  static RoutedFileSystem instance(BackendFileSystem());
  return instance;
}

}  // namespace

FileSystem& NativeFiles() { return Routed(); }

void InsertDrive(char drive, std::unique_ptr<FileSystem> service) {
  const int index = LetterIndex(drive);
  if (index >= 0) Routed().InsertForCaller(index, std::move(service));
}

std::unique_ptr<FileSystem> EjectDrive(char drive) {
  const int index = LetterIndex(drive);
  return index >= 0 ? Routed().EjectForCaller(index) : nullptr;
}

FileSystem* DriveService(char drive) {
  const int index = LetterIndex(drive);
  return index >= 0 ? Routed().Service(index) : nullptr;
}

}  // namespace platform
