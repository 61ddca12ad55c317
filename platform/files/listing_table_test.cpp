// The numbers and codes of the listing table, which the file services' contract suite leaves
// open (it asks only for success or failure): the handles handed out and handed out again, the
// Windows codes, and a reused slot that shows its new snapshot only, in the order its service
// sets.
#include "platform/files/listing_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace platform {
namespace {

// Begins and opens a listing of `names`, each with its position as its size.
int List(ListingTable& table, std::initializer_list<const char*> names, SearchRec& rec) {
  table.Begin();
  std::int64_t size = 0;
  for (const char* name : names) {
    SearchRec& entry = table.Add();
    entry.name.assign(name);
    entry.attr = kAttrArchive;
    entry.size = size++;
    entry.time = 0x5A210000;
  }
  return table.Open(rec);
}

// The names the listing still gives, up to its end, and the code that ended it.
std::vector<std::string> Rest(ListingTable& table, SearchRec& rec, int& end) {
  std::vector<std::string> names;
  while ((end = table.Next(rec)) == 0) names.push_back(rec.name);
  return names;
}

// The codes are Windows' error numbers on every host (the Win32 backend checks them against
// the system's own names).
static_assert(kErrorFileNotFound == 2 && kErrorPathNotFound == 3 && kErrorInvalidHandle == 6 &&
              kErrorNoMoreFiles == 18 && kErrorNotReady == 21);

TEST(ListingTableTest, HandlesAndCodes) {
  ListingTable table;
  SearchRec empty;
  EXPECT_EQ(List(table, {}, empty), kErrorFileNotFound);  // and no listing
  EXPECT_EQ(empty.handle, -1);
  EXPECT_EQ(table.OpenCount(), 0);

  SearchRec first;
  SearchRec second;
  ASSERT_EQ(List(table, {"ALPHA", "BETA", "GAMMA"}, first), 0);
  ASSERT_EQ(List(table, {"ONE", "TWO"}, second), 0);
  EXPECT_EQ(first.handle, 1);  // the slot the empty listing left free
  EXPECT_EQ(second.handle, 2);
  EXPECT_EQ(table.OpenCount(), 2);
  EXPECT_EQ(first.name, "ALPHA");
  EXPECT_EQ(first.attr, kAttrArchive);
  EXPECT_EQ(first.size, 0);
  EXPECT_EQ(first.time, DosDateTime{0x5A210000});

  // Two open listings advance on their own; the end is "no more files", and stays so.
  int end = 0;
  EXPECT_EQ(second.name, "ONE");
  EXPECT_EQ(table.Next(first), 0);
  EXPECT_EQ(first.name, "BETA");
  EXPECT_EQ(first.size, 1);
  EXPECT_EQ(Rest(table, second, end), std::vector<std::string>{"TWO"});
  EXPECT_EQ(end, kErrorNoMoreFiles);
  EXPECT_EQ(table.Next(second), kErrorNoMoreFiles);

  // A closed number is an invalid handle, and serves the next listing, which shows only its
  // own entries although the slot held more.
  const int closed = first.handle;
  table.Close(first);
  EXPECT_EQ(first.handle, -1);
  SearchRec stale;
  stale.handle = closed;
  EXPECT_EQ(table.Next(stale), kErrorInvalidHandle);
  SearchRec reused;
  ASSERT_EQ(List(table, {"DELTA"}, reused), 0);
  EXPECT_EQ(reused.handle, closed);
  EXPECT_EQ(reused.name, "DELTA");
  EXPECT_EQ(Rest(table, reused, end), std::vector<std::string>{});
  EXPECT_EQ(end, kErrorNoMoreFiles);

  // Numbers never handed out are invalid handles; closing one only clears the record.
  for (int handle : {-1, 0, 3, 1000}) {
    SearchRec unknown;
    unknown.handle = handle;
    EXPECT_EQ(table.Next(unknown), kErrorInvalidHandle) << handle;
    table.Close(unknown);
    EXPECT_EQ(unknown.handle, -1) << handle;
  }
  EXPECT_EQ(table.OpenCount(), 2);
  table.Close(second);
  table.Close(reused);
  EXPECT_EQ(table.OpenCount(), 0);
}

// A service puts the entries of the snapshot begun in its own order before it opens it: the
// listing gives them in that order, and a reused slot shows only the entries added since.
TEST(ListingTableTest, GivesTheOrderTheServiceSets) {
  ListingTable table;
  SearchRec rec;
  ASSERT_EQ(List(table, {"A", "B", "C", "D", "E"}, rec), 0);
  table.Close(rec);

  table.Begin();
  for (const char* name : {"..", "zeta", "Alpha", "beta"}) table.Add().name.assign(name);
  std::span<SearchRec> added = table.Added();
  ASSERT_EQ(added.size(), 4u);
  std::reverse(added.begin() + 1, added.end());
  ASSERT_EQ(table.Open(rec), 0);
  EXPECT_EQ(rec.name, "..");
  int end = 0;
  EXPECT_EQ(Rest(table, rec, end), (std::vector<std::string>{"beta", "Alpha", "zeta"}));
  EXPECT_EQ(end, kErrorNoMoreFiles);
  table.Close(rec);
}

}  // namespace
}  // namespace platform
