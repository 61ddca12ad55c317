/*
 * Keeps a whole file service in memory: each of 26 drive slots may hold a root Node, and every
 * folder maps names, compared without ASCII case, to shared Nodes. Every path call goes through
 * Walk, which gets its WindowsPath from Parse (recent full paths are reused) and steps folder by
 * folder to a Target: the folder holding the last name and the node it names, or nullptr when that
 * name is missing. Handles are indexes into handles_ offset by kFirstHandle, and each slot shares
 * ownership of its Node, so erasing a name from its folder leaves open handles working on the
 * orphaned bytes. FindFirst copies matching entries into the ListingTable, and FindNext and
 * FindClose serve only that copy.
 */
#include "platform/testing/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::testing {
namespace {

// The first number handed out; 0 to 2 look like the standard streams and never are handles.
constexpr int kFirstHandle = 3;

// The bits SetAttr keeps; the folder bit is the node's own.
constexpr int kSettableBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// Folds only a to z; bytes above 127 stay as they are, so names that differ in the case of a
// non-ASCII letter remain distinct.
unsigned char UpperByte(char c) {
  return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// Maps 'a' or 'A' to 0 through 'z' or 'Z' to 25, the index into drives_; any other char gives
// nullopt, which is how DriveOf turns a bad letter into nullptr.
std::optional<std::size_t> LetterIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return static_cast<std::size_t>(letter - 'a');
  if (letter >= 'A' && letter <= 'Z') return static_cast<std::size_t>(letter - 'A');
  return std::nullopt;
}

// Precondition: `letter` is an ASCII letter, since the optional is dereferenced unchecked; 'd'
// gives index 3 and so 'D'.
char UpperLetter(char letter) {
  return static_cast<char>('A' + static_cast<int>(*LetterIndex(letter)));
}

// A date/time value that names a real moment: what the POSIX backend can store.
bool IsValidDate(DosDateTime value) { return SplitDosDateTime(value).has_value(); }

}  // namespace

// "abc" against "ABD": 'C' < 'D', so true. "Ab" against "AB" is false both ways, so the map holds
// them as one key and a lookup of "ab" finds the entry spelled "AB".
bool MemoryFileSystem::NameLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char ua = UpperByte(a[i]);
    const unsigned char ub = UpperByte(b[i]);
    if (ua != ub) return ua < ub;
  }
  // On a tie over the common length the shorter name comes first: "A" before "AB".
  return a.size() < b.size();
}

MemoryFileSystem::MemoryFileSystem() = default;
MemoryFileSystem::~MemoryFileSystem() = default;

// ---- Drives ---------------------------------------------------------------------------------

MemoryFileSystem::Drive* MemoryFileSystem::DriveOf(char letter) {
  const std::optional<std::size_t> index = LetterIndex(letter);
  return index.has_value() ? &drives_[*index] : nullptr;
}

// Replacing root drops the old tree, though nodes still held by handles live on; a fresh volume
// number lets identities tell the media apart, while dir is left untouched.
void MemoryFileSystem::AddDrive(char letter, std::int64_t disk_size) {
  Drive* drive = DriveOf(letter);
  if (drive == nullptr) return;
  drive->exists = true;
  drive->root = NewNode(kAttrDirectory);
  drive->size = disk_size;
  drive->volume = next_volume_++;
}

// exists and dir stay; a null root is what makes Walk, DiskSize and DriveDir fail for this drive.
void MemoryFileSystem::RemoveMedium(char letter) {
  if (Drive* drive = DriveOf(letter)) drive->root.reset();
}

void MemoryFileSystem::RemoveDrive(char letter) {
  if (Drive* drive = DriveOf(letter)) {
    drive->exists = false;
    drive->root.reset();
  }
}

void MemoryFileSystem::SetDiskSize(char letter, std::int64_t bytes) {
  if (Drive* drive = DriveOf(letter)) drive->size = bytes;
}

void MemoryFileSystem::SetProgramPath(std::string path) { program_path_ = std::move(path); }

// An empty dir stands for the root, built with the letter in upper case: 'c' gives "C:\". Parse
// hands this to ParseWindowsPath for drive letters.
std::string MemoryFileSystem::DriveDir(char letter) {
  const Drive* drive = DriveOf(letter);
  if (drive == nullptr || !drive->exists || drive->root == nullptr) return "";
  return drive->dir.empty() ? std::string{UpperLetter(letter), ':', '\\'} : drive->dir;
}

// ---- Paths ----------------------------------------------------------------------------------

const WindowsPath* MemoryFileSystem::Parse(std::string_view text) {
  // Only letter, colon and separator count as a full path; only such a parse is cached by its
  // text, while a relative one depends on current_drive_ and the drive folders.
  const bool full = text.size() >= 3 && LetterIndex(text[0]).has_value() && text[1] == ':' &&
                    (text[2] == '\\' || text[2] == '/');
  if (full) {
    for (Parsed& kept : parsed_) {
      // The text must match exactly, so "c:\x" and "C:\X" take separate slots.
      if (kept.text == text) {
        kept.used = ++parses_;
        return &kept.path;
      }
    }
  }
  std::optional<WindowsPath> parsed =
      ParseWindowsPath(text, current_drive_, [this](char letter) { return DriveDir(letter); });
  if (!parsed.has_value()) return nullptr;
  // Not cached: relative_ is overwritten by the next relative parse, so a pointer returned for a
  // relative path goes stale then.
  if (!full) {
    relative_ = std::move(*parsed);
    return &relative_;
  }
  // In the place of the one used longest ago.
  Parsed& slot =
      *std::min_element(parsed_.begin(), parsed_.end(),
                        [](const Parsed& a, const Parsed& b) { return a.used < b.used; });
  // Untouched slots have used 0 and are taken first; parses_ rises by one on each hit or store, so
  // the smallest `used` is the least recent. With four paths stored at 1 to 4, a fifth replaces
  // the one at 1.
  slot.used = ++parses_;
  slot.text.assign(text);
  slot.path = std::move(*parsed);
  return &slot.path;
}

std::optional<MemoryFileSystem::Target> MemoryFileSystem::Resolve(std::string_view path) {
  return Walk(path, std::nullopt);
}

std::optional<MemoryFileSystem::Target> MemoryFileSystem::ResolveMaking(std::string_view path,
                                                                        DosDateTime date) {
  return Walk(path, date);
}

// With folder_date set, missing folders on the way are made with that date; the last name is only
// looked up, never made. A root gives node = root and folder nullptr.
std::optional<MemoryFileSystem::Target> MemoryFileSystem::Walk(
    std::string_view path, std::optional<DosDateTime> folder_date) {
  Target target;
  target.path = Parse(path);
  if (target.path == nullptr) return std::nullopt;
  target.drive = DriveOf(target.path->drive);
  if (target.drive == nullptr || !target.drive->exists || target.drive->root == nullptr) {
    return std::nullopt;
  }
  Node* folder = target.drive->root.get();
  if (target.IsRoot()) {
    target.node = folder;
    return target;
  }
  const std::vector<std::string>& parts = target.path->parts;
  // Visits all names but the last: for "C:\SET\DISK2.BIN" the parts are {"SET", "DISK2.BIN"} and
  // only SET is looked up here. parts is not empty, since the root returned above.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = folder->entries.find(parts[i]);
    if (it == folder->entries.end() && folder_date.has_value()) {
      it = folder->entries.emplace(parts[i], NewNode(kAttrDirectory)).first;
      it->second->date = *folder_date;
    }
    // Also fails when a name on the way is a file, even while making folders.
    if (it == folder->entries.end() || !it->second->IsFolder()) return std::nullopt;
    folder = it->second.get();
  }
  target.folder = folder;
  const auto it = folder->entries.find(parts.back());
  // A missing last name still yields a Target, with node nullptr, so callers can create it in
  // `folder`.
  if (it != folder->entries.end()) target.node = it->second.get();
  return target;
}

// Indexes are never reused, so each node's index serves as its identity in GetFileIdentity.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::NewNode(int attr) {
  auto node = std::make_shared<Node>();
  node->attr = attr;
  node->index = next_index_++;
  return node;
}

// ---- The test's own hands ---------------------------------------------------------------------

bool MemoryFileSystem::MakeDir(std::string_view path, DosDateTime date) {
  // An existing folder, a root included, counts as success; an existing file fails.
  const std::optional<Target> target = ResolveMaking(path, date);
  if (!target.has_value()) return false;
  if (target->node != nullptr) return target->node->IsFolder();
  // node was nullptr, so the name is absent and emplace always inserts here.
  target->folder->entries.emplace(target->Name(), NewNode(kAttrDirectory)).first->second->date =
      date;
  return true;
}

bool MemoryFileSystem::WriteFile(std::string_view path, std::string_view bytes, DosDateTime date) {
  const std::optional<Target> target = ResolveMaking(path, date);
  // A trailing separator ("C:\A\") cannot name a file.
  if (!target.has_value() || target->IsRoot() || target->path->trailing_separator) return false;
  Node* file = target->node;
  if (file == nullptr) {
    file =
        target->folder->entries.emplace(target->Name(), NewNode(kAttrArchive)).first->second.get();
  } else if (file->IsFolder()) {
    return false;
  }
  // The existing Node is updated in place, so its index and its open handles carry over.
  file->bytes.assign(bytes);
  file->attr = kAttrArchive;
  file->date = date;
  return true;
}

std::string* MemoryFileSystem::FileBytes(std::string_view path) {
  const std::optional<Target> target = Resolve(path);
  // Points into the node itself, so changes are seen through handles already open on the file.
  return target.has_value() && target->IsFile() ? &target->node->bytes : nullptr;
}

bool MemoryFileSystem::Remove(std::string_view path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || target->node == nullptr || target->IsRoot()) return false;
  // Erases by the case-insensitive key; a folder's whole subtree goes with it, except nodes that
  // handles still hold.
  return target->folder->entries.erase(target->Name()) == 1;
}

std::vector<MemoryFileSystem::Entry> MemoryFileSystem::Tree() const {
  std::vector<Entry> entries;
  // `path` is the folder's own path and a separator; each name is put after it in turn.
  auto walk = [&entries](const auto& self, const Node& folder, std::string& path) -> void {
    const std::size_t length = path.size();
    for (const auto& [name, node] : folder.entries) {
      path.resize(length);
      path += name;
      const std::int64_t size =
          node->IsFolder() ? 0 : static_cast<std::int64_t>(node->bytes.size());
      entries.push_back(Entry{path, node->attr, size, node->date});
      if (node->IsFolder()) {
        path += '\\';
        self(self, *node, path);
      }
    }
    // Gives the caller back its own path text.
    path.resize(length);
  };
  std::string path;
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    const Drive& drive = drives_[i];
    if (!drive.exists || drive.root == nullptr) continue;
    // The letter comes from the slot index, so it is always upper case.
    path = {static_cast<char>('A' + i), ':', '\\'};
    walk(walk, *drive.root, path);
  }
  return entries;
}

int MemoryFileSystem::OpenHandles() const {
  // Closed slots stay in the vector for reuse, so only those with a file count.
  return static_cast<int>(std::count_if(handles_.begin(), handles_.end(),
                                        [](const OpenFile& open) { return open.file != nullptr; }));
}

int MemoryFileSystem::OpenListings() const { return listings_.OpenCount(); }

// ---- Files: open, create, read, write -----------------------------------------------------------

int MemoryFileSystem::OpenRead(const std::string& path) { return Open(path, false); }
int MemoryFileSystem::OpenReadWrite(const std::string& path) { return Open(path, true); }

int MemoryFileSystem::Open(const std::string& path, bool writable) {
  const std::optional<Target> target = Resolve(path);
  // IsFile rules out folders and paths with a trailing separator.
  if (!target.has_value() || !target->IsFile()) return -1;
  if (writable && (target->node->attr & kAttrReadOnly) != 0) return -1;
  // Found again for the shared_ptr, since Target holds raw pointers. The limit is the disk size at
  // open; a later SetDiskSize leaves this handle alone.
  return Adopt(target->folder->entries.find(target->Name())->second, writable, target->drive->size);
}

int MemoryFileSystem::Create(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || target->path->trailing_separator || target->IsRoot()) return -1;
  Node* existing = target->node;
  if (existing == nullptr) {
    // A new file gets the archive bit and no date, as NewNode leaves date at kNoDate.
    auto file = NewNode(kAttrArchive);
    target->folder->entries.emplace(target->Name(), file);
    return Adopt(std::move(file), true, target->drive->size);
  }
  // A folder or read-only file cannot be created over; otherwise the file is truncated in place,
  // so other handles see it empty and its identity stays.
  if (existing->IsFolder() || (existing->attr & kAttrReadOnly) != 0) return -1;
  // Made anew: empty, only the archive bit, no date.
  existing->bytes.clear();
  existing->attr = kAttrArchive;
  existing->date = kNoDate;
  return Adopt(target->folder->entries.find(target->Name())->second, true, target->drive->size);
}

// An existing file or folder gives kNameTaken; a missing parent or a root falls through to Create,
// which returns -1.
int MemoryFileSystem::CreateNew(const std::string& path) {
  {
    const std::optional<Target> target = Resolve(path);
    if (target.has_value() && !target->IsRoot() && target->node != nullptr) return kNameTaken;
  }
  return Create(path);
}

// The lowest free slot is reused: close handle 3, and the next open gets 3 again.
int MemoryFileSystem::Adopt(std::shared_ptr<Node> file, bool writable, std::int64_t limit) {
  auto slot = std::find_if(handles_.begin(), handles_.end(),
                           [](const OpenFile& open) { return open.file == nullptr; });
  if (slot == handles_.end()) slot = handles_.emplace(handles_.end());
  slot->file = std::move(file);
  slot->position = 0;
  slot->writable = writable;
  slot->limit = limit;
  // Slot 0 is handle 3.
  return kFirstHandle + static_cast<int>(slot - handles_.begin());
}

MemoryFileSystem::OpenFile* MemoryFileSystem::HandleOf(int handle) {
  // Numbers below 3, past the end or closed give nullptr, and each caller then returns its failure
  // value.
  if (handle < kFirstHandle) return nullptr;
  const auto index = static_cast<std::size_t>(handle - kFirstHandle);
  if (index >= handles_.size() || handles_[index].file == nullptr) return nullptr;
  return &handles_[index];
}

std::int64_t MemoryFileSystem::Seek(int handle, std::int64_t offset) {
  OpenFile* open = HandleOf(handle);
  // Seeking past the end is allowed: a Read there returns 0, a Write zero-fills the gap.
  if (open == nullptr || offset < 0) return -1;
  open->position = offset;
  return offset;
}

int MemoryFileSystem::Read(int handle, void* buffer, int count) {
  OpenFile* open = HandleOf(handle);
  if (open == nullptr || count < 0 || (buffer == nullptr && count > 0)) return -1;
  const std::string& bytes = open->file->bytes;
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (open->position >= size) return 0;
  // Size 10, position 8, count 5: done is 2 and position becomes 10.
  const int done = static_cast<int>(std::min<std::int64_t>(count, size - open->position));
  if (done > 0) {
    std::memcpy(buffer, bytes.data() + open->position, static_cast<std::size_t>(done));
  }
  open->position += done;
  return done;
}

int MemoryFileSystem::Write(int handle, const void* buffer, int count) {
  OpenFile* open = HandleOf(handle);
  if (open == nullptr || !open->writable || count < 0 || (buffer == nullptr && count > 0)) {
    return -1;
  }
  if (count == 0) return 0;
  // A file grows no larger than its disk: a write past that fails as on a full disk.
  const std::int64_t end = open->position + count;
  if (end > open->limit) return -1;
  std::string& bytes = open->file->bytes;
  // resize fills any gap left by a Seek past the end with zero bytes.
  if (end > static_cast<std::int64_t>(bytes.size())) bytes.resize(static_cast<std::size_t>(end));
  std::memcpy(bytes.data() + open->position, buffer, static_cast<std::size_t>(count));
  open->position = end;
  return count;
}

bool MemoryFileSystem::Close(int handle) {
  OpenFile* open = HandleOf(handle);
  if (open == nullptr) return false;
  // The node is freed when no folder or other handle still holds it.
  open->file.reset();
  return true;
}

DosDateTime MemoryFileSystem::GetFileDate(int handle) {
  const OpenFile* open = HandleOf(handle);
  return open == nullptr ? kNoDate : open->file->date;
}

bool MemoryFileSystem::SetFileDate(int handle, DosDateTime date) {
  OpenFile* open = HandleOf(handle);
  // Only a writable handle may set a date, and only one that names a real moment.
  if (open == nullptr || !open->writable || !IsValidDate(date)) return false;
  open->file->date = date;
  return true;
}

int MemoryFileSystem::GetFileAttr(int handle) {
  const OpenFile* open = HandleOf(handle);
  return open == nullptr ? -1 : open->file->attr;
}

std::int64_t MemoryFileSystem::GetFileSize(int handle) {
  const OpenFile* open = HandleOf(handle);
  // The current size, which counts growth through other handles on the same file.
  return open == nullptr ? -1 : static_cast<std::int64_t>(open->file->bytes.size());
}

// ---- Names: files and folders ---------------------------------------------------------------

bool MemoryFileSystem::FileExists(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  return target.has_value() && target->IsFile();
}

bool MemoryFileSystem::DeleteFile(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  // Read-only files stay; deleting a file that is open leaves its handles working.
  if (!target.has_value() || !target->IsFile() || (target->node->attr & kAttrReadOnly) != 0) {
    return false;
  }
  return target->folder->entries.erase(target->Name()) == 1;
}

bool MemoryFileSystem::CreateDir(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  // Unlike MakeDir, makes no folders on the way and sets no date; an existing name fails.
  if (!target.has_value() || target->node != nullptr || target->IsRoot()) return false;
  target->folder->entries.emplace(target->Name(), NewNode(kAttrDirectory));
  return true;
}

bool MemoryFileSystem::RemoveDir(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  // Only an empty, writable, non-root folder is removed.
  if (!target.has_value() || !target->IsFolder() || target->IsRoot() ||
      (target->node->attr & kAttrReadOnly) != 0 || !target->node->entries.empty()) {
    return false;
  }
  return target->folder->entries.erase(target->Name()) == 1;
}

int MemoryFileSystem::GetAttr(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || target->node == nullptr) return -1;
  // "C:\FILE\" names a file with a trailing separator and is refused.
  if (target->path->trailing_separator && !target->IsFolder()) return -1;
  return target->node->attr;
}

bool MemoryFileSystem::SetAttr(const std::string& path, int attr) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || target->node == nullptr) return false;
  if (target->path->trailing_separator && !target->IsFolder()) return false;
  Node& node = *target->node;
  // Setting kAttrReadOnly on a folder keeps its folder bit, and no call can turn a file into a
  // folder; the volume bit is dropped.
  node.attr = (attr & kSettableBits) | (node.attr & kAttrDirectory);
  return true;
}

// ---- Listings -------------------------------------------------------------------------------

int MemoryFileSystem::FindFirst(const std::string& pattern, int mask, SearchRec& rec) {
  // Set first, so each early return leaves rec with no listing attached.
  rec.handle = -1;
  const std::pair<std::string, std::string> split = SplitPattern(pattern);
  const std::string& folder_text = split.first;
  const std::string& name_pattern = split.second;
  // A pattern ending in a separator has no name part and fails as file not found.
  if (name_pattern.empty()) return kErrorFileNotFound;
  const std::optional<Target> folder = Resolve(folder_text);
  if (!folder.has_value() || !folder->IsFolder()) return kErrorPathNotFound;

  listings_.Begin();
  // Hidden, system, volume and folder entries appear only when the mask asks for them: a mask of 0
  // lists plain files alone.
  const int excluded = ~mask & (kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory);
  // Entries are copied, so that the listing is a snapshot; the slot's strings are reused.
  auto add = [&](std::string_view name, const Node& node) {
    if ((node.attr & excluded) != 0 || !MatchesPattern(name_pattern, name)) return;
    SearchRec& entry = listings_.Add();
    entry.name.assign(name);
    entry.attr = node.attr;
    entry.size = node.IsFolder() ? 0 : static_cast<std::int64_t>(node.bytes.size());
    entry.time = node.date;
  };

  // "." is the folder itself and ".." its parent, both filtered like any entry; a root has
  // neither.
  if (!folder->IsRoot()) {
    add(".", *folder->node);
    add("..", *folder->folder);
  }
  const Folder& entries = folder->node->entries;
  // Without wildcards the case-insensitive map lookup finds the name directly, and the entry keeps
  // its stored spelling.
  if (name_pattern.find_first_of("*?") == std::string::npos) {
    // One name: at most one entry has it, whatever the case.
    if (const auto it = entries.find(name_pattern); it != entries.end()) {
      add(it->first, *it->second);
    }
  } else {
    // Map order is NameLess order, so entries come sorted by case-folded name after "." and "..".
    for (const auto& [name, node] : entries) add(name, *node);
  }
  return listings_.Open(rec);
}

int MemoryFileSystem::FindNext(SearchRec& rec) { return listings_.Next(rec); }

void MemoryFileSystem::FindClose(SearchRec& rec) { listings_.Close(rec); }

// ---- Drives: sizes, current folders; the program ----------------------------------------------

std::int64_t MemoryFileSystem::DiskSize(char letter) {
  const Drive* drive = DriveOf(letter);
  if (drive == nullptr || !drive->exists || drive->root == nullptr) return -1;
  return drive->size;
}

std::string MemoryFileSystem::GetCurrentDir() {
  // GetCurrentDir does not check that the current drive exists or has a medium; a root comes back
  // as, say, "C:\".
  const std::string& dir = DriveOf(current_drive_)->dir;
  return dir.empty() ? std::string{current_drive_, ':', '\\'} : dir;
}

std::string MemoryFileSystem::GetDriveDir(char letter) { return DriveDir(letter); }

bool MemoryFileSystem::SetCurrentDir(const std::string& path) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || !target->IsFolder()) return false;
  // A root is stored as "", which DriveDir turns back into "X:\".
  target->drive->dir = target->IsRoot() ? "" : target->path->Text();
  // Also makes the path's drive the current one.
  current_drive_ = target->path->drive;
  return true;
}

std::string MemoryFileSystem::ProgramPath() { return program_path_; }

bool MemoryFileSystem::GetFileIdentity(const std::string& path, FileIdentity& id) {
  const std::optional<Target> target = Resolve(path);
  if (!target.has_value() || !target->IsFile()) return false;
  // Volume and index together: two spellings of one file give the same identity.
  id.volume = target->drive->volume;
  id.index = target->node->index;
  return true;
}

}  // namespace platform::testing
