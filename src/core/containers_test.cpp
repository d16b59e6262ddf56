/*
 * Exercises the lists and the bit set through their public methods, with weight on limits and
 * ownership. Refused indexes must raise EListError and leave the contents alone. Ownership is
 * observed through an object that counts its own destruction, and the bit set is probed around the
 * borders between its parts.
 */
#include "core/containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/constants.h"
#include "core/errors.h"

namespace core {
namespace {

std::vector<double> Contents(const TVoskDoubleList& L) {
  std::vector<double> v;
  for (int i = 0; i < L.Count(); ++i) v.push_back(L.Get(i));
  return v;
}

TEST(DoubleList, AddInsertPutDelete) {
  TVoskDoubleList l;
  l.Add(1);
  l.Add(UndefinedValue);  // an ordinary value here
  l.Add(3);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Get(1), 1e10);
  l.Delete(0);
  EXPECT_EQ(Contents(l), (std::vector<double>{1e10, 3}));
  l.Insert(0, 7);
  l.Insert(l.Count(), 9);  // Count appends
  // The list is 7, 1e10, 3, 9 at this point, so 8 goes in before the 3.
  l.Insert(2, 8);
  EXPECT_EQ(Contents(l), (std::vector<double>{7, 1e10, 8, 3, 9}));
  l.Put(4, -2);
  EXPECT_EQ(l.Get(4), -2);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  l.Add(5);
  EXPECT_EQ(l.Get(0), 5);
}

TEST(DoubleList, IndexErrorsNameTheIndexAndChangeNothing) {
  TVoskDoubleList l;
  l.Add(1);
  l.Add(2);
  // Returns a plain text when nothing is thrown, so a missing error appears as a readable
  // mismatch. Another exception type would pass through and fail the test.
  const auto message = [](auto&& f) {
    try {
      f();
    } catch (const EListError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { l.Get(2); }), "List index out of bounds (2)");
  EXPECT_EQ(message([&] { l.Get(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(message([&] { l.Put(2, 0); }), "List index out of bounds (2)");
  EXPECT_EQ(message([&] { l.Delete(2); }), "List index out of bounds (2)");
  // With two items, 2 would still append and 3 is the first index refused.
  EXPECT_EQ(message([&] { l.Insert(3, 0); }), "List index out of bounds (3)");
  EXPECT_EQ(message([&] { l.Insert(-1, 0); }), "List index out of bounds (-1)");
  EXPECT_EQ(Contents(l), (std::vector<double>{1, 2}));
  TVoskDoubleList empty;
  EXPECT_THROW(empty.Get(0), EListError);
  EXPECT_THROW(empty.Delete(0), EListError);
}

// Records its destruction so that ownership can be observed.
class TTracked : public TObject {
 public:
  explicit TTracked(int& Counter) : Counter(Counter) {}
  ~TTracked() override { ++Counter; }

 private:
  // A reference to the test's counter, which must therefore outlive the object.
  int& Counter;
};

TEST(DoubleAndStringList, OwnsItemsAndTheirObjects) {
  // Declared outside the inner block so that it is still alive when the list is destroyed.
  int destroyed = 0;
  {
    TVoskDoubleAndStringList l;
    l.Add("Sun-Moon", 3, 2.5, -7, std::make_unique<TTracked>(destroyed));
    l.Add("plain", 0, 0.0, 0);
    EXPECT_EQ(l.Count(), 2);
    const TDoubleAndString& a = l.Items(0);
    EXPECT_EQ(a.Text, "Sun-Moon");
    EXPECT_EQ(a.Int1, 3);
    EXPECT_EQ(a.Value, 2.5);
    EXPECT_EQ(a.Int2, -7);
    EXPECT_NE(a.Obj, nullptr);
    EXPECT_EQ(l.Items(1).Obj, nullptr);
    EXPECT_THROW(l.Items(2), EListError);
    EXPECT_THROW(l.Items(-1), EListError);
    l.Clear();
    // One and not two, since the second item was added without an object.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(l.Count(), 0);
    // Shows that a cleared list can be filled again, and leaves one object for the list's
    // destructor.
    l.Add("again", 1, 1.0, 1, std::make_unique<TTracked>(destroyed));
    EXPECT_EQ(l.Items(0).Text, "again");
  }
  EXPECT_EQ(destroyed, 2);  // the list's destruction destroys the remaining object

  TDoubleAndString fresh;
  EXPECT_EQ(fresh.Text, "");
  EXPECT_EQ(fresh.Value, 0.0);
  EXPECT_EQ(fresh.Int1, 0);
  EXPECT_EQ(fresh.Int2, 0);
  EXPECT_EQ(fresh.Obj, nullptr);
}

TEST(DoubleAndDoubleList, AddTakesTagFirst) {
  TVoskDoubleAndDoubleList l;
  l.Add(0, 0.25, 0.75);
  // The arguments come in the order Tag, First, Second, unlike the fields.
  l.Add(4, -1.0, UndefinedValue);
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Items(0).First, 0.25);
  EXPECT_EQ(l.Items(0).Second, 0.75);
  EXPECT_EQ(l.Items(0).Tag, 0);
  EXPECT_EQ(l.Items(1).Tag, 4);
  EXPECT_EQ(l.Items(1).Second, UndefinedValue);
  l.Items(1).First = 2.0;  // items are handed out for writing
  EXPECT_EQ(l.Items(1).First, 2.0);
  EXPECT_THROW(l.Items(2), EListError);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(VoskBits, EveryIndexUpToSizeHasRoomAndNoOther) {
  // The sizes lie on and next to the borders 32000 and 64000, where the constructor changes its
  // layout.
  for (int size : {0, 1, 31999, 32000, 32001, 50000, 64000, 64001, 100000}) {
    TVoskBits b(size);
    EXPECT_EQ(b.Size(), size);
    for (int i :
         {0, 31999, 32000, 32001, 32002, 49999, 50000, 63999, 64000, 64001, 99999, 100000}) {
      if (i > size) {
        EXPECT_THROW(b.SetBit(i, true), EListError) << size << " " << i;
        EXPECT_THROW(b.GetBit(i), EListError) << size << " " << i;
        continue;
      }
      // A new bit must read false before it is set; this also shows that setting the earlier
      // indexes did not reach it.
      EXPECT_FALSE(b.GetBit(i)) << size << " " << i;
      b.SetBit(i, true);
      EXPECT_TRUE(b.GetBit(i)) << size << " " << i;
    }
    EXPECT_THROW(b.GetBit(-1), EListError);
    // For size 32001 the second vector has room for two bits, so index 32002 is stopped by the
    // comparison with Size and not by the vector's length.
    EXPECT_THROW(b.SetBit(size + 1, true), EListError);
    b.SetBit(size, true);  // the last usable bit
    EXPECT_TRUE(b.GetBit(size));
  }
}

TEST(VoskBits, PartsAreIndependentAcrossTheirBorders) {
  TVoskBits b(100000);
  b.SetBit(32000, true);  // last bit of the first part
  // Index 32001 is offset 0 of the second part, so it must not see a bit set at 32000 or share
  // storage with index 0.
  EXPECT_FALSE(b.GetBit(32001));
  EXPECT_FALSE(b.GetBit(0));
  b.SetBit(32001, true);  // first of the second part
  b.SetBit(64000, true);  // last of the second
  EXPECT_FALSE(b.GetBit(64001));
  EXPECT_FALSE(b.GetBit(63999));
  b.SetBit(64001, true);
  // Clearing a border bit must leave its neighbour in the next part set.
  b.SetBit(32000, false);
  EXPECT_FALSE(b.GetBit(32000));
  EXPECT_TRUE(b.GetBit(32001));
  EXPECT_TRUE(b.GetBit(64000));
  EXPECT_TRUE(b.GetBit(64001));
}

}  // namespace
}  // namespace core
