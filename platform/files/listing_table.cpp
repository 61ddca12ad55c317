/*
 * Keeps each folder listing in a reusable slot whose handle is kFirstHandle plus its index. Begin
 * records the slot in building_, and that slot links Add, Added and Open, which must follow Begin
 * in that order. Once open, a listing is reached only through its handle, by Next and Close. A
 * closed slot keeps its entries' storage, and count hides those beyond the new snapshot.
 */
#include "platform/files/listing_table.h"

#include <algorithm>
#include <cassert>

namespace platform {

void ListingTable::Begin() {
  const auto slot = std::find_if(slots_.begin(), slots_.end(),
                                 [](const Listing& listing) { return !listing.open; });
  // The index is taken before any append, so when no slot is free it names the slot emplace_back
  // adds.
  building_ = static_cast<std::size_t>(slot - slots_.begin());
  if (slot == slots_.end()) slots_.emplace_back();
  Listing& listing = slots_[building_];
  listing.count = 0;
  listing.next = 0;
}

SearchRec& ListingTable::Add() {
  assert(building_ < slots_.size() && !slots_[building_].open);
  Listing& listing = slots_[building_];
  // Entries grow only beyond the slot's earlier size: a slot that held five entries reuses entry 0
  // for a one-entry snapshot, and count = 1 hides the rest.
  if (listing.count == listing.entries.size()) listing.entries.emplace_back();
  SearchRec& entry = listing.entries[listing.count++];
  entry.name.clear();  // keeps its storage for the name to come
  entry.attr = 0;
  entry.size = 0;
  entry.time = 0;
  return entry;
}

std::span<SearchRec> ListingTable::Added() {
  assert(building_ < slots_.size() && !slots_[building_].open);
  Listing& listing = slots_[building_];
  return {listing.entries.data(), listing.count};
}

int ListingTable::Open(SearchRec& rec) {
  assert(building_ < slots_.size() && !slots_[building_].open);
  Listing& listing = slots_[building_];
  if (listing.count == 0) return kErrorFileNotFound;
  listing.open = true;
  // Slot 0 gives handle 1.
  rec.handle = kFirstHandle + static_cast<int>(building_);
  return Next(rec);
}

int ListingTable::Next(SearchRec& rec) {
  Listing* listing = Find(rec.handle);
  if (listing == nullptr) return kErrorInvalidHandle;
  if (listing->next >= listing->count) return kErrorNoMoreFiles;
  const SearchRec& entry = listing->entries[listing->next++];
  rec.name = entry.name;
  rec.attr = entry.attr;
  rec.size = entry.size;
  rec.time = entry.time;
  return 0;
}

void ListingTable::Close(SearchRec& rec) {
  if (Listing* listing = Find(rec.handle)) listing->open = false;
  rec.handle = -1;
}

int ListingTable::OpenCount() const {
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                        [](const Listing& listing) { return listing.open; }));
}

ListingTable::Listing* ListingTable::Find(int handle) {
  // Handles below kFirstHandle, such as the -1 Close leaves, are refused before the subtraction,
  // which would otherwise wrap to a huge index.
  if (handle < kFirstHandle) return nullptr;
  const auto index = static_cast<std::size_t>(handle - kFirstHandle);
  if (index >= slots_.size() || !slots_[index].open) return nullptr;
  return &slots_[index];
}

}  // namespace platform
