#include "web/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "web/test_support.h"

namespace web {
namespace {

using namespace std::chrono_literals;
using testing::FakeAtlas;
using testing::TScratchFolder;

constexpr std::string_view Visitor = "127.0.0.1";

struct TSessionFixture {
  explicit TSessionFixture(std::chrono::milliseconds Timeout, std::size_t MaxSessions = SIZE_MAX,
                           std::size_t MaxPerClient = 0)
      : Pool(1),
        Services{Folder.Path(), "http://x", FakeAtlas(), nullptr, &Pool},
        Sessions(std::make_unique<TSessionList>(
            Timeout,
            [this] {
              if (BeforePage) BeforePage();
              std::lock_guard lock(Making);
              auto page = std::make_unique<TformMain>(Services);
              ++Made;
              return page;
            },
            [this](TSession& S) {
              ++NewSessions;
              S.Data = std::make_unique<TUserSession>();
            },
            MaxSessions, MaxPerClient)),
        List(*Sessions) {}
  TScratchFolder Folder;
  TEnginePool Pool;
  std::atomic<int> NewSessions{0};
  std::function<void()> BeforePage;  // runs as each page is made
  TPageServices Services;
  // Every page refers to the one atlas until it is destroyed.
  long LivePages() const { return Services.Atlas.use_count() - 1; }
  // A page refers to the atlas from within its constructor, before it is counted as made:
  // the two are seen together, or a page just made would count as live twice.
  mutable std::mutex Making;
  std::atomic<int> Made{0};
  int Destroyed() const {
    std::lock_guard lock(Making);
    return Made - static_cast<int>(LivePages());
  }
  std::unique_ptr<TSessionList> Sessions;
  TSessionList& List;
};

TEST(Sessions, IdsAreLongRandomAndEachSessionHasItsOwnPage) {
  TSessionFixture f(10min);
  std::set<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    const std::string id = f.List.Create(Visitor);
    // 32 bytes at two hex digits each.
    EXPECT_TRUE(testing::IsLowerHex(id, 64)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_EQ(f.NewSessions, 20);
  // The smallest and largest id in the set, hence two different sessions.
  const auto a = f.List.Begin(*ids.begin());
  const auto b = f.List.Begin(*ids.rbegin());
  ASSERT_TRUE(a && b);
  EXPECT_NE((*a)->Page.get(), (*b)->Page.get());
  EXPECT_TRUE((*a)->Data != nullptr);
  EXPECT_FALSE(f.List.Begin("0123"));
  EXPECT_FALSE(f.List.Begin(""));
}

TEST(Sessions, AnIdleSessionEndsAndItsPageIsDestroyedButOneInUseStays) {
  // Long enough that a busy machine reaches the checks of a live session in time, and the
  // waits give the sweep (a quarter of the time-out) ample time.
  TSessionFixture f(400ms);
  const std::string idle = f.List.Create(Visitor);
  const std::string busy = f.List.Create(Visitor);
  {
    const auto use = f.List.Begin(busy);
    ASSERT_TRUE(use);
    std::this_thread::sleep_for(1500ms);  // the list's own sweep runs meanwhile
    EXPECT_FALSE(f.List.Begin(idle));
    EXPECT_EQ(f.LivePages(), 1);
    EXPECT_EQ(f.List.Count(), 1u);
  }
  // Its time-out counts from the end of its last request.
  f.List.ExpireIdle();
  EXPECT_TRUE(f.List.Begin(busy));
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(f.List.Begin(busy));
  EXPECT_EQ(f.LivePages(), 0);
}

TEST(Sessions, EndingTheListDestroysEveryPage) {
  TSessionFixture f(10min);
  f.List.Create(Visitor);
  f.List.Create(Visitor);
  EXPECT_EQ(f.LivePages(), 2);
  f.Sessions.reset();
  EXPECT_EQ(f.LivePages(), 0);
}

// Ids of the sessions still live, in the order given.
std::vector<std::string> Live(TSessionList& L, const std::vector<std::string>& Ids) {
  std::vector<std::string> live;
  for (const std::string& id : Ids)
    if (L.Begin(id)) live.push_back(id);
  return live;
}

TEST(Sessions, AFullTableGivesTheNewcomerThePlaceOfTheHeaviestAddressesLeastRecentlyUsed) {
  TSessionFixture f(10min, 6);
  // While there is room one address may hold any number.
  const std::string a1 = f.List.Create("10.0.0.1"), a2 = f.List.Create("10.0.0.1"),
                    a3 = f.List.Create("10.0.0.1"), a4 = f.List.Create("10.0.0.1");
  const std::string b1 = f.List.Create("10.0.0.2"), b2 = f.List.Create("10.0.0.2");
  EXPECT_EQ(f.Destroyed(), 0);
  f.List.Begin(a1);  // a1 is used again: a2 is now the oldest of its address
  // A newcomer from elsewhere takes from the heaviest address, not from the one of the oldest
  // session overall (b1 is older than a4).
  const std::string c1 = f.List.Create("10.0.0.3");
  EXPECT_EQ(Live(f.List, {a2}), std::vector<std::string>{});
  const std::string c2 = f.List.Create("10.0.0.3");
  EXPECT_EQ(Live(f.List, {a3}), std::vector<std::string>{});
  EXPECT_EQ(f.Destroyed(), 2);
  // Two of each now. The third of 10.0.0.3 would make it the heaviest: it gives up its own
  // oldest rather than take from the others.
  const std::string c3 = f.List.Create("10.0.0.3");
  EXPECT_EQ(Live(f.List, {a1, a4, b1, b2, c1, c2, c3}),
            (std::vector<std::string>{a1, a4, b1, b2, c2, c3}));
  // Of addresses equally heavy, the one whose idle session is the oldest gives (the checks
  // above used every session again, in their order: a1 is the oldest now).
  f.List.Create("10.0.0.4");
  EXPECT_EQ(Live(f.List, {a1, a4, b1, b2, c2, c3}),
            (std::vector<std::string>{a4, b1, b2, c2, c3}));
  EXPECT_EQ(f.List.Count(), 6u);
  EXPECT_EQ(f.Destroyed(), 4);
}

TEST(Sessions, ASessionInUseIsNeverTakenAndANewcomerIsRefusedOnlyWhenAllAre) {
  TSessionFixture f(10min, 3);
  const std::string a1 = f.List.Create("10.0.0.1"), a2 = f.List.Create("10.0.0.1");
  const std::string b1 = f.List.Create("10.0.0.2");
  auto useA1 = f.List.Begin(a1);
  auto useA2 = f.List.Begin(a2);
  // The heaviest address has nothing idle: the next one gives.
  const std::string c1 = f.List.Create("10.0.0.3");
  EXPECT_FALSE(f.List.Begin(b1));
  // A session held by several requests (a press and a page asked again meanwhile) stays held
  // until the last of them ends.
  auto useC1 = f.List.Begin(c1);
  { auto again = f.List.Begin(c1); }
  EXPECT_THROW(f.List.Create("10.0.0.4"), TSessionLimit);
  EXPECT_THROW(f.List.Create("10.0.0.1"), TSessionLimit);
  EXPECT_EQ(f.List.Count(), 3u);
  EXPECT_EQ(f.Destroyed(), 1);
  // Once let go it is the one to give.
  useA2.reset();
  const std::string d1 = f.List.Create("10.0.0.4");
  EXPECT_EQ(Live(f.List, {a1, a2, c1, d1}), (std::vector<std::string>{a1, c1, d1}));
}

TEST(Sessions, TheOptionalCapPerAddressRefusesBeyondItEvenWithRoom) {
  TSessionFixture f(1s, 10, 3);
  for (int i = 0; i < 3; ++i) f.List.Create("10.0.0.1");
  EXPECT_THROW(f.List.Create("10.0.0.1"), TSessionLimit);
  // Another client is not held back by the first one's share.
  for (int i = 0; i < 3; ++i) f.List.Create("10.0.0.2");
  EXPECT_THROW(f.List.Create("10.0.0.2"), TSessionLimit);
  EXPECT_EQ(f.List.Count(), 6u);
  EXPECT_EQ(f.Destroyed(), 0);
  // Ended sessions give their client its share back.
  std::this_thread::sleep_for(2500ms);
  for (int i = 0; i < 3; ++i) f.List.Create("10.0.0.1");
  EXPECT_EQ(f.List.Count(), 3u);

  // On a full table the cap still holds: an address at it does not replace its own.
  TSessionFixture full(10min, 4, 2);
  full.List.Create("10.0.0.1");
  full.List.Create("10.0.0.1");
  full.List.Create("10.0.0.2");
  full.List.Create("10.0.0.3");
  EXPECT_THROW(full.List.Create("10.0.0.1"), TSessionLimit);
  full.List.Create("10.0.0.4");
  EXPECT_EQ(full.Destroyed(), 1);
}

TEST(Sessions, VisitorsArrivingTogetherNeverOverfillTheTable) {
  struct TCase {
    std::size_t MaxSessions, MaxPerClient;
    bool OneClient;
  };
  for (const TCase c : {TCase{4, 0, false}, TCase{4, 0, true}, TCase{50, 3, true}}) {
    TSessionFixture f(10min, c.MaxSessions, c.MaxPerClient);
    // Pages that exist at once, those being made included; a slow page keeps the creators
    // inside Create together.
    std::atomic<int> made{0}, most{0};
    f.BeforePage = [&] {
      const int live = ++made - f.Destroyed();
      for (int m = most; live > m && !most.compare_exchange_weak(m, live);) {
      }
      std::this_thread::sleep_for(20ms);
    };
    std::atomic<int> admitted{0}, refused{0};
    std::vector<std::thread> visitors;
    for (int i = 0; i < 16; ++i)
      visitors.emplace_back([&, i] {
        for (int round = 0; round < 3; ++round) {
          try {
            f.List.Create(c.OneClient ? "10.0.0.1" : "10.0.0." + std::to_string(i % 8));
            ++admitted;
          } catch (const TSessionLimit&) {
            ++refused;
          }
        }
      });
    for (auto& v : visitors) v.join();
    const std::string name = std::to_string(c.MaxSessions) + "/" + std::to_string(c.MaxPerClient);
    EXPECT_LE(most, static_cast<int>(c.MaxSessions)) << name;
    EXPECT_EQ(admitted + refused, 48) << name;
    if (c.MaxPerClient != 0) {
      EXPECT_EQ(admitted, static_cast<int>(c.MaxPerClient)) << name;
      EXPECT_EQ(f.List.Count(), c.MaxPerClient) << name;
    } else {
      // Whoever finds every place still being made is refused; every other newcomer on the
      // full table replaced exactly one idle session.
      EXPECT_EQ(f.List.Count(), c.MaxSessions) << name;
      EXPECT_EQ(f.Destroyed(), admitted - static_cast<int>(c.MaxSessions)) << name;
    }
  }
}

TEST(Sessions, APageThatFailsGivesItsPlaceBack) {
  TSessionFixture f(10min, 2, 1);
  f.BeforePage = [] { throw std::runtime_error("atlas"); };
  EXPECT_THROW(f.List.Create("10.0.0.1"), std::runtime_error);
  EXPECT_THROW(f.List.Create("10.0.0.1"), std::runtime_error);
  f.BeforePage = nullptr;
  // Both places and the address's share are free again: nothing is replaced to make room.
  const std::string a = f.List.Create("10.0.0.1");
  const std::string b = f.List.Create("10.0.0.2");
  EXPECT_EQ(Live(f.List, {a, b}), (std::vector<std::string>{a, b}));
  EXPECT_EQ(f.Destroyed(), 0);
  EXPECT_EQ(f.NewSessions, 2);
}

}  // namespace
}  // namespace web
