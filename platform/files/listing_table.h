// Private to the file services and their doubles (platform/files/, platform/testing/): the
// folder listings a service has begun, as its FindFirst, FindNext and FindClose keep them.
//
// A listing is a snapshot of its entries, taken whole when it begins, and is named by a handle
// number: kFirstHandle plus its slot. A closed listing's slot, and the storage of its entries,
// serve the next listing begun. Codes are the listing codes of file_system.h. A service
// builds a snapshot in its own way (names, mask, order) and hands it over:
//
//   listings_.Begin();
//   for (each entry that matches) {
//     SearchRec& entry = listings_.Add();
//     entry.name.assign(name);  entry.attr = ...;  entry.size = ...;  entry.time = ...;
//   }
//   return listings_.Open(rec);
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/files/file_system.h"

namespace platform {

class ListingTable {
 public:
  static constexpr int kFirstHandle = 1;

  // Starts a snapshot in the first free slot, empty. It is no listing until Open.
  void Begin();
  // A new empty entry at the end of the snapshot begun, for the caller to fill in.
  SearchRec& Add();
  // The entries of the snapshot begun, in the order added, for a service that puts them in an
  // order of its own before Open. Valid until the next Add.
  std::span<SearchRec> Added();
  // Opens the snapshot begun when it holds an entry: rec.handle becomes its handle, rec takes
  // its first entry, and 0 comes back. An empty snapshot opens nothing, leaves rec as it is and
  // returns kErrorFileNotFound.
  int Open(SearchRec& rec);
  // The listing's next entry into rec's name, attr, size and time, and 0; kErrorNoMoreFiles
  // after the last one; kErrorInvalidHandle when rec.handle names no open listing.
  int Next(SearchRec& rec);
  // Closes the listing rec.handle names, if any, and sets rec.handle to -1.
  void Close(SearchRec& rec);
  // Listings opened and not yet closed.
  int OpenCount() const;

 private:
  struct Listing {
    bool open = false;
    std::vector<SearchRec> entries;  // the first `count` are the snapshot's
    std::size_t count = 0;
    std::size_t next = 0;
  };

  Listing* Find(int handle);

  std::vector<Listing> slots_;
  std::size_t building_ = 0;  // the slot Begin took
};

}  // namespace platform
