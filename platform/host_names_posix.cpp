/*
 * Finds the spelling an existing host entry has for a name, ignoring ASCII case. Find tries the
 * exact name first. Only when that is missing and the name has a letter does it list the folder
 * once into a map from upper-case name to spellings, keyed by device and inode. Each kept listing
 * has an inotify watch, and Drain applies the queued create, delete and move events before each
 * case-insensitive lookup. At most kMaxFolders listings are kept, the least recently used going
 * first. Without inotify a listing serves one call and is dropped.
 */
#include "platform/host_names_posix.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/windows_path.h"

namespace platform::posix {
namespace {

// Kept listings at most; the least recently used one goes first.
constexpr std::size_t kMaxFolders = 64;

// IN_ONLYDIR makes the watch fail on a non-folder. The kernel adds IN_IGNORED, IN_UNMOUNT and
// IN_Q_OVERFLOW on its own, and Drain handles them.
constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool HasAsciiLetter(const std::string& name) {
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

}  // namespace

// Non-blocking, so Drain's read returns at once when nothing is queued. If creation fails,
// inotify_ stays negative and no listing is kept between calls.
HostNames::HostNames() : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

HostNames::~HostNames() {
  if (inotify_ >= 0) ::close(inotify_);
}

std::optional<std::string> HostNames::Find(const std::string& dir, const std::string& name) {
  struct stat st;
  // lstat also finds a dangling link or a file under that exact name, and returns the name as
  // given.
  if (::lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  // Another case can only differ where there are letters; a folder that cannot be searched
  // (ENOTDIR, EACCES, ...) holds nothing to find.
  if (errno != ENOENT || !HasAsciiLetter(name)) return std::nullopt;

  struct stat dir_st;
  // stat follows links, so every path to one folder shares a key and a listing.
  if (::stat(dir.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode)) return std::nullopt;
  // Drains before looking up, so a kept listing already includes every change reported so far.
  Drain();

  const FolderKey key{dir_st.st_dev, dir_st.st_ino};
  auto it = folders_.find(key);
  Folder listed;
  Folder* folder = nullptr;
  if (it != folders_.end()) {
    folder = &it->second;
  } else {
    if (inotify_ >= 0) {
      // Evicts before adding, which keeps the map at no more than kMaxFolders entries.
      if (folders_.size() >= kMaxFolders) Evict();
      // Watch first, then list: a change in between is both listed and reported, and
      // applying it twice does no harm.
      listed.watch = ::inotify_add_watch(inotify_, dir.c_str(), kWatchedEvents);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), &::closedir);
    if (stream == nullptr) {
      if (listed.watch >= 0) ::inotify_rm_watch(inotify_, listed.watch);
      return std::nullopt;
    }
    ++listings_;
    while (const dirent* entry = ::readdir(stream.get())) {
      const std::string entry_name = entry->d_name;
      if (entry_name == "." || entry_name == "..") continue;
      listed.names[AsciiUpper(entry_name)].insert(entry_name);
    }
    if (listed.watch >= 0) {
      // inotify returns the existing descriptor for an inode it already watches and may reuse a
      // removed one. Any entry the descriptor still points to is dropped before it is mapped to
      // this key.
      if (auto stale = by_watch_.find(listed.watch); stale != by_watch_.end()) {
        folders_.erase(stale->second);
      }
      by_watch_[listed.watch] = key;
      folder = &folders_.insert_or_assign(key, std::move(listed)).first->second;
    } else {
      // This pointer refers to a local that lives only until Find returns, and the lookup below
      // finishes within the call.
      folder = &listed;  // not kept: nothing would tell us when it goes stale
    }
  }
  folder->last_use = ++clock_;

  const auto match = folder->names.find(AsciiUpper(name));
  // Guards against a key whose spellings were all removed.
  if (match == folder->names.end() || match->second.empty()) return std::nullopt;
  return *match->second.begin();
}

void HostNames::Clear() {
  while (!folders_.empty()) Forget(folders_.begin());
  // Forget removed the descriptors from by_watch_, so their leftover events are read and skipped.
  Drain();  // drops the events still queued for the removed watches
}

void HostNames::Drain() {
  if (inotify_ < 0) return;
  // 16384 bytes holds many events, and the loop keeps reading until read reports none.
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      // Each header is copied out because a record's size varies with its padded name. event.len
      // counts that padding, which is why the name is read with strnlen.
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);

      // An overflow event carries no watch, so every listing is forgotten together with its watch.
      if (event.mask & IN_Q_OVERFLOW) {
        // Events were lost: no kept listing can be trusted.
        while (!folders_.empty()) Forget(folders_.begin());
        continue;
      }
      const auto watch = by_watch_.find(event.wd);
      if (watch == by_watch_.end()) continue;
      const auto it = folders_.find(watch->second);
      if (it == folders_.end()) {
        by_watch_.erase(watch);
        continue;
      }
      // The kernel has already removed the watch, so the entry is dropped without calling
      // inotify_rm_watch.
      if (event.mask & IN_IGNORED) {  // the kernel dropped the watch
        by_watch_.erase(watch);
        folders_.erase(it);
        continue;
      }
      if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        Forget(it);
        continue;
      }
      // Events with len 0 are about the watched folder itself and name no entry.
      if (event.len == 0) continue;
      const std::string entry_name(name, ::strnlen(name, event.len));
      const std::string upper = AsciiUpper(entry_name);
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
        it->second.names[upper].insert(entry_name);
      } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
        const auto spelled = it->second.names.find(upper);
        if (spelled != it->second.names.end()) {
          spelled->second.erase(entry_name);
          if (spelled->second.empty()) it->second.names.erase(spelled);
        }
      }
    }
  }
}

void HostNames::Forget(std::map<FolderKey, Folder>::iterator it) {
  if (it->second.watch >= 0) {
    ::inotify_rm_watch(inotify_, it->second.watch);
    by_watch_.erase(it->second.watch);
  }
  folders_.erase(it);
}

// A linear scan for the smallest last_use; on an empty map oldest is end() and nothing is removed.
void HostNames::Evict() {
  auto oldest = folders_.begin();
  for (auto it = folders_.begin(); it != folders_.end(); ++it) {
    if (it->second.last_use < oldest->second.last_use) oldest = it;
  }
  if (oldest != folders_.end()) Forget(oldest);
}

}  // namespace platform::posix
