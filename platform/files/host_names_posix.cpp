/*
 * Finds host file names without regard to ASCII case, and gives the names the program cannot spell
 * short aliases. Find tries the exact name first, then falls to FindOtherCase, which looks the
 * upper-case key up in a folder listing and then in the aliases. Listing keeps up to 64 listings
 * keyed by device and inode, and runs Drain before every use so inotify events reach them first.
 * Forget and Evict drop a listing together with its watch, while aliases_ is never trimmed, so an
 * alias once given keeps leading back to its host name.
 */
#include "platform/files/host_names_posix.h"

#include <dirent.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/files/windows_path.h"

namespace platform::posix {
namespace {

// Kept listings at most; the least recently used one goes first.
constexpr std::size_t kMaxFolders = 64;

// IN_ONLYDIR makes inotify_add_watch fail on a path that is not a folder, so such a path is never
// kept as a listing.
constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A name with no ASCII letter has no other spelling under ASCII case folding, so listing its
// folder cannot find anything more.
bool HasAsciiLetter(const std::string& name) {
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

// Only an alias holds a tilde among names the program did not spell itself; one without it
// needs no alias lookup.
bool MayBeAlias(const std::string& name) { return name.find('~') != std::string::npos; }

}  // namespace

// The check runs on the code page 437 bytes, after conversion. For example, "a:b" converts but
// holds ':', so it gives nullopt and must go through an alias.
std::optional<std::string> SpelledName(const std::string& host_name) {
  std::optional<std::string> name = Utf8ToCp437(host_name);
  if (!name.has_value()) return std::nullopt;
  for (char c : *name) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("<>:\"|?*\\").find(c) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  return name;
}

// With IN_NONBLOCK, the read in Drain returns at once on an empty queue. When init fails, inotify_
// stays negative and no listing is ever kept.
HostNames::HostNames() : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

HostNames::~HostNames() {
  if (inotify_ >= 0) ::close(inotify_);
}

std::optional<std::string> HostNames::Find(const std::string& dir, const std::string& name) {
  struct stat st;
  // lstat() does not follow links, so a link whose target is gone still counts as present under
  // its own name.
  if (::lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  // Another case can only differ where there are letters; a folder that cannot be searched
  // (ENOTDIR, EACCES, ...) holds nothing to find.
  if (errno != ENOENT || (!HasAsciiLetter(name) && !MayBeAlias(name))) return std::nullopt;
  struct stat dir_st;
  // The stat() is needed because the listing is keyed by the folder's device and inode.
  if (::stat(dir.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode)) return std::nullopt;
  return FindOtherCase(dir, dir_st, name);
}

std::optional<std::string> HostNames::FindOtherCase(const std::string& dir,
                                                    const struct stat& dir_st,
                                                    const std::string& name) {
  if (HasAsciiLetter(name)) {
    Folder scratch;
    const Folder* folder = Listing(dir, dir_st, scratch);
    if (folder == nullptr) return std::nullopt;
    const auto match = folder->names.find(AsciiUpper(name));
    // The spellings set is ordered, so of "Readme" and "README" the first in byte order, "README",
    // is returned.
    if (match != folder->names.end() && !match->second.empty()) return *match->second.begin();
  }
  if (MayBeAlias(name)) return FindAlias(dir, dir_st, name);
  return std::nullopt;
}

std::string HostNames::WindowsName(const std::string& dir, const struct stat& dir_st,
                                   const std::string& host_name) {
  // A name the code page can spell is its own Windows name and never enters the alias tables.
  if (std::optional<std::string> spelled = SpelledName(host_name)) return *std::move(spelled);
  Aliases& aliases = aliases_[FolderKey{dir_st.st_dev, dir_st.st_ino}];
  if (const auto known = aliases.by_host.find(host_name); known != aliases.by_host.end()) {
    return known->second;
  }
  Folder scratch;
  // The whole folder is aliased at once, in byte order, so the alias does not depend on which name
  // is asked for first.
  if (const Folder* folder = Listing(dir, dir_st, scratch)) AssignAliases(aliases, *folder);
  if (const auto known = aliases.by_host.find(host_name); known != aliases.by_host.end()) {
    return known->second;
  }
  // Not in the folder (any more), or the folder cannot be listed: an alias all the same.
  const std::string alias = ShortAlias(host_name, [&](const std::string& candidate) {
    return aliases.by_alias.contains(candidate);
  });
  aliases.by_host[host_name] = alias;
  aliases.by_alias[alias] = host_name;
  return alias;
}

std::optional<std::string> HostNames::FindAlias(const std::string& dir, const struct stat& dir_st,
                                                const std::string& name) {
  if (!MayBeAlias(name)) return std::nullopt;
  const std::string upper = AsciiUpper(name);
  // operator[] creates an empty table for a folder seen for the first time.
  Aliases& aliases = aliases_[FolderKey{dir_st.st_dev, dir_st.st_ino}];
  if (const auto known = aliases.by_alias.find(upper); known != aliases.by_alias.end()) {
    return known->second;
  }
  Folder scratch;
  const Folder* folder = Listing(dir, dir_st, scratch);
  if (folder == nullptr) return std::nullopt;
  // A listing made after the last lookup may hold host names that have no alias yet, so the folder
  // is aliased again before a second try.
  AssignAliases(aliases, *folder);
  if (const auto known = aliases.by_alias.find(upper); known != aliases.by_alias.end()) {
    return known->second;
  }
  return std::nullopt;
}

void HostNames::AssignAliases(Aliases& aliases, const Folder& listing) {
  std::vector<std::string> pending;
  for (const auto& [upper, spellings] : listing.names) {
    for (const std::string& host_name : spellings) {
      if (!aliases.by_host.contains(host_name) && !SpelledName(host_name).has_value()) {
        pending.push_back(host_name);
      }
    }
  }
  // pending is filled in the unordered order of the hash map, and sorting makes the hand-out order
  // byte order.
  std::sort(pending.begin(), pending.end());
  for (const std::string& host_name : pending) {
    // Clear of every name in the folder (an alias is ASCII: its upper case is the key) and of
    // every alias handed out here before.
    const std::string alias = ShortAlias(host_name, [&](const std::string& candidate) {
      return listing.names.contains(candidate) || aliases.by_alias.contains(candidate);
    });
    aliases.by_host[host_name] = alias;
    aliases.by_alias[alias] = host_name;
  }
}

std::optional<std::vector<std::string>> HostNames::Spellings(const std::string& dir,
                                                             const struct stat& dir_st,
                                                             const std::string& name) {
  Folder scratch;
  const Folder* folder = Listing(dir, dir_st, scratch);
  if (folder == nullptr) return std::nullopt;
  const auto match = folder->names.find(AsciiUpper(name));
  // An empty vector means the folder was listed and has no such name. nullopt means it could not
  // be listed.
  if (match == folder->names.end()) return std::vector<std::string>();
  return std::vector<std::string>(match->second.begin(), match->second.end());
}

HostNames::Folder* HostNames::Listing(const std::string& dir, const struct stat& dir_st,
                                      Folder& scratch) {
  // Drain must run before the kept listing is trusted, or changes queued since the last call would
  // be missed.
  Drain();
  const FolderKey key{dir_st.st_dev, dir_st.st_ino};
  if (const auto it = folders_.find(key); it != folders_.end()) {
    it->second.last_use = ++clock_;
    return &it->second;
  }

  Folder listed;
  if (inotify_ >= 0) {
    // Eviction runs before the new listing is inserted, so folders_ never grows past kMaxFolders.
    if (folders_.size() >= kMaxFolders) Evict();
    // Watch first, then list: a change in between is both listed and reported, and
    // applying it twice does no harm.
    listed.watch = ::inotify_add_watch(inotify_, dir.c_str(), kWatchedEvents);
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), &::closedir);
  if (stream == nullptr) {
    // A watch added for a folder that then fails to open would otherwise be left behind with no
    // listing to keep in step.
    if (listed.watch >= 0) ::inotify_rm_watch(inotify_, listed.watch);
    return nullptr;
  }
  ++listings_;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    listed.names[AsciiUpper(entry_name)].insert(entry_name);
  }
  listed.last_use = ++clock_;
  if (listed.watch < 0) {
    scratch = std::move(listed);  // not kept: nothing would tell us when it goes stale
    return &scratch;
  }
  // If a kept listing already holds this watch number, it is dropped, so each watch leads to
  // exactly one listing.
  if (auto stale = by_watch_.find(listed.watch); stale != by_watch_.end()) {
    folders_.erase(stale->second);
  }
  by_watch_[listed.watch] = key;
  return &folders_.insert_or_assign(key, std::move(listed)).first->second;
}

void HostNames::Clear() {
  while (!folders_.empty()) Forget(folders_.begin());
  Drain();  // drops the events still queued for the removed watches
}

void HostNames::Drain() {
  if (inotify_ < 0) return;
  // The buffer is aligned for inotify_event. Each event takes 16 header bytes plus its padded
  // name, which is at most 272 bytes.
  alignas(inotify_event) char buffer[16384];
  for (bool more = true; more;) {
    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    // A read takes every queued event that fits; with room left for the largest one, the
    // queue was empty, and another read would only say so.
    more = static_cast<std::size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 > sizeof buffer;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      // The header is copied out rather than cast in place, because the offset of each event
      // depends on the lengths of the events before it.
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);

      if (event.mask & IN_Q_OVERFLOW) {
        // Events were lost: no kept listing can be trusted.
        while (!folders_.empty()) Forget(folders_.begin());
        // Forget also removes the watches, so later events for those folders find no entry in
        // by_watch_ and are skipped.
        continue;
      }
      const auto watch = by_watch_.find(event.wd);
      if (watch == by_watch_.end()) continue;
      const auto it = folders_.find(watch->second);
      if (it == folders_.end()) {
        by_watch_.erase(watch);
        continue;
      }
      // The kernel has already removed the watch, so it is erased from the tables without calling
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
      // Events about the watched folder itself carry no name.
      if (event.len == 0) continue;
      // The kernel pads the name with NUL bytes up to len, and strnlen cuts that padding off.
      const std::string entry_name(name, ::strnlen(name, event.len));
      const std::string upper = AsciiUpper(entry_name);
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
        it->second.names[upper].insert(entry_name);
      } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
        const auto spelled = it->second.names.find(upper);
        if (spelled != it->second.names.end()) {
          spelled->second.erase(entry_name);
          // An emptied set is erased, so finding its key gives end() rather than an empty set.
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

void HostNames::Evict() {
  // This is a linear scan over at most 64 listings for the smallest last_use, which is the least
  // recently used one.
  auto oldest = folders_.begin();
  for (auto it = folders_.begin(); it != folders_.end(); ++it) {
    if (it->second.last_use < oldest->second.last_use) oldest = it;
  }
  if (oldest != folders_.end()) Forget(oldest);
}

}  // namespace platform::posix
