// Private to the POSIX file backend: finding a host file name without regard to ASCII case.
//
// The exact name is tried first with one lstat(). Only when it is missing, or when every
// spelling of a name is asked for, is the folder listed, and that listing is kept: an inotify
// watch on the folder reports every later creation, deletion and rename in it, by this process
// or any other, and the kept listing follows them. So a run of creates in one folder lists it
// once, not once per file. Where inotify is not available nothing is kept and every miss lists
// the folder again.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::posix {

class HostNames {
 public:
  HostNames();
  ~HostNames();
  HostNames(const HostNames&) = delete;
  HostNames& operator=(const HostNames&) = delete;

  // The name of the entry of host folder `dir` that equals `name` without regard to ASCII
  // case: `name` itself when it exists, else the first such name in byte order. nullopt
  // when there is none, or when `dir` is not a folder that can be read.
  std::optional<std::string> Find(const std::string& dir, const std::string& name);

  // Find for a caller that has just seen `name` missing from `dir` (lstat() gave ENOENT) and
  // holds `dir_st`, the stat() of `dir` (a folder): only another spelling can be found.
  std::optional<std::string> FindOtherCase(const std::string& dir, const struct stat& dir_st,
                                           const std::string& name);

  // Every name of host folder `dir` (a folder, `dir_st` its stat()) that equals `name`
  // without regard to ASCII case, `name` itself among them when it is there; nullopt when
  // the folder cannot be listed.
  std::optional<std::vector<std::string>> Spellings(const std::string& dir,
                                                    const struct stat& dir_st,
                                                    const std::string& name);

  // Forgets every kept listing.
  void Clear();

  // How many folders have been listed so far (for tests of the lookup's cost).
  std::uint64_t listings() const { return listings_; }

 private:
  struct Folder {
    int watch = -1;
    std::uint64_t last_use = 0;
    // Names by their upper-case spelling.
    std::unordered_map<std::string, std::set<std::string>> names;
  };
  using FolderKey = std::pair<dev_t, ino_t>;

  // The listing of folder `dir` (`dir_st` its stat()), up to date: the kept one, else made
  // now and kept when the folder can be watched, else made in `scratch`. nullptr when the
  // folder cannot be listed.
  Folder* Listing(const std::string& dir, const struct stat& dir_st, Folder& scratch);
  // Applies the queued inotify events to the kept listings.
  void Drain();
  void Forget(std::map<FolderKey, Folder>::iterator it);
  // Makes room for one more kept listing.
  void Evict();

  int inotify_ = -1;
  std::uint64_t listings_ = 0;
  std::uint64_t clock_ = 0;
  std::map<FolderKey, Folder> folders_;
  std::unordered_map<int, FolderKey> by_watch_;
};

}  // namespace platform::posix
