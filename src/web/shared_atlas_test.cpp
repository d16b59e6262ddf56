/*
 * Checks that town lists are made lazily, once per country, and that errors pass through without
 * being remembered. Each test keeps a reference to a fake atlas before moving its owner into
 * TSharedAtlas, so that it can still read the fake's count of country reads, or mend it, while the
 * shared atlas uses it.
 */
#include "web/shared_atlas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "web/test_support.h"

namespace web {
namespace {

using testing::TFakeAtlas;

TEST(SharedAtlas, EachCountryIsMadeOnceWhateverManyThreadsAskAtOnce) {
  auto view = std::make_unique<TFakeAtlas>();
  const TFakeAtlas& fake = *view;
  const TSharedAtlas atlas(std::move(view), "");
  EXPECT_EQ(fake.CountriesRead, 0);  // no country before one is asked for

  constexpr int Threads = 16, Rounds = 200;
  // A starting gate: each thread counts itself down and spins until the count is zero, so that the
  // first calls collide as closely as possible.
  std::atomic<int> waiting{Threads};
  std::vector<std::vector<const TTownList*>> seen(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      --waiting;
      while (waiting > 0) std::this_thread::yield();
      for (int i = 0; i < Rounds; ++i) {
        // Maps 0 to 3 onto region n / 2 and country n % 2: thread 3 in round 0 has n = 3, region
        // 1, country 1. Neighbouring threads start on different countries, and threads four apart
        // on the same one.
        const int n = (t + i) % 4;
        seen[t].push_back(atlas.Towns(n / 2, n % 2).get());
      }
    });
  for (auto& t : threads) t.join();

  EXPECT_EQ(fake.CountriesRead, 4);
  std::set<const TTownList*> lists;
  for (const auto& s : seen) lists.insert(s.begin(), s.end());
  EXPECT_EQ(lists.size(), 4u);
  const auto list = atlas.Towns(0, 0);
  EXPECT_EQ(list->Items->size(), list->Country->Lines().size());
}

// An atlas whose first country cannot be read until Mended.
class TBrokenAtlas : public TFakeAtlas {
 public:
  std::shared_ptr<const IAtlasCountry> Country(int Region, int Index) const override {
    if (Index == 0 && !Mended) {
      // The failing path never reaches the base class, so it counts its own read.
      ++CountriesRead;
      throw core::EInOutError("Section \"X\" outside the file");
    }
    return TFakeAtlas::Country(Region, Index);
  }
  mutable bool Mended = false;
};

TEST(SharedAtlas, IndexesOutsideTheListsAndACountryThatCannotBeRead) {
  auto view = std::make_unique<TBrokenAtlas>();
  TBrokenAtlas& broken = *view;
  const TSharedAtlas atlas(std::move(view), "");
  const auto message = [](auto&& Call) -> std::string {
    try {
      Call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([&] { atlas.CountryItems(2); }), "List index out of bounds (2)");
  EXPECT_EQ(message([&] { atlas.CountryItems(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(message([&] { atlas.Towns(1, 2); }), "List index out of bounds (2)");
  EXPECT_EQ(message([&] { atlas.Towns(2, 0); }), "List index out of bounds (2)");
  // An index outside the lists is refused before the atlas is asked for a country.
  EXPECT_EQ(broken.CountriesRead, 0);

  // The error reaches every asker, and the country is asked for again each time.
  EXPECT_EQ(message([&] { atlas.Towns(0, 0); }), "Section \"X\" outside the file");
  EXPECT_EQ(message([&] { atlas.Towns(0, 0); }), "Section \"X\" outside the file");
  EXPECT_EQ(broken.CountriesRead, 2);
  broken.Mended = true;
  EXPECT_EQ(atlas.Towns(0, 0)->Items->size(), 4u);
  // Two failed reads and the one that succeeded.
  EXPECT_EQ(broken.CountriesRead, 3);
}

}  // namespace
}  // namespace web
