// Private to the POSIX file backend: finding a host file name without regard to ASCII case.
//
// The exact name is tried first with one lstat(). Only when it is missing, or when every
// spelling of a name is asked for, is the folder listed, and that listing is kept: an inotify
// watch on the folder reports every later creation, deletion and rename in it, by this process
// or any other, and the kept listing follows them. So a run of creates in one folder lists it
// once, not once per file. Where inotify is not available nothing is kept and every miss lists
// the folder again.
//
// A host name that code page 437 cannot spell, or that holds a character Windows forbids in
// names, is reached through an alias in the 8.3 form ("REPORT~1.TXT", "5F3A~1" when nothing of
// the name is left): unique among the folder's names and aliases, found without regard to case,
// and the same for the life of the process. Aliases are handed out per folder in the byte order
// of the host names they stand for, so a folder that holds the same names gets the same ones.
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

// The code page 437 spelling of `host_name`, or nullopt when the code page cannot spell it or
// it holds a character Windows forbids in names (control characters, <>:"|?*\).
std::optional<std::string> SpelledName(const std::string& host_name);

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

  // The name the program sees for entry `host_name` of host folder `dir` (a folder, `dir_st`
  // its stat()): SpelledName(host_name), else its alias. An alias is handed out even when the
  // folder cannot be listed (then only the names already aliased are kept clear of).
  std::string WindowsName(const std::string& dir, const struct stat& dir_st,
                          const std::string& host_name);

  // The host name whose alias in folder `dir` (`dir_st` its stat()) is `name`, without regard
  // to case; nullopt when `name` is no alias there.
  std::optional<std::string> FindAlias(const std::string& dir, const struct stat& dir_st,
                                       const std::string& name);

  // Forgets every kept listing. Aliases stay.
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
  struct Aliases {
    std::unordered_map<std::string, std::string> by_host;   // host name -> alias
    std::unordered_map<std::string, std::string> by_alias;  // alias (upper case) -> host name
  };

  // The listing of folder `dir` (`dir_st` its stat()), up to date: the kept one, else made
  // now and kept when the folder can be watched, else made in `scratch`. nullptr when the
  // folder cannot be listed.
  Folder* Listing(const std::string& dir, const struct stat& dir_st, Folder& scratch);
  // Applies the queued inotify events to the kept listings.
  void Drain();
  void Forget(std::map<FolderKey, Folder>::iterator it);
  // Makes room for one more kept listing.
  void Evict();
  // Gives every name of `listing` that needs an alias and has none one, in byte order.
  void AssignAliases(Aliases& aliases, const Folder& listing);

  int inotify_ = -1;
  std::uint64_t listings_ = 0;
  std::uint64_t clock_ = 0;
  std::map<FolderKey, Folder> folders_;
  std::unordered_map<int, FolderKey> by_watch_;
  // Per folder, for the life of the object: never evicted, so an alias keeps leading back.
  std::map<FolderKey, Aliases> aliases_;
};

}  // namespace platform::posix
