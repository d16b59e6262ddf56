#include "web/session.h"

#include <gtest/gtest.h>

#include <functional>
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
              return std::make_unique<TformMain>(Services);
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
  std::unique_ptr<TSessionList> Sessions;
  TSessionList& List;
};

TEST(Sessions, IdsAreLongRandomAndEachSessionHasItsOwnPage) {
  TSessionFixture f(10min);
  std::set<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    const std::string id = f.List.Create(Visitor);
    EXPECT_TRUE(testing::IsLowerHex(id, 64)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_EQ(f.NewSessions, 20);
  const auto a = f.List.Begin(*ids.begin());
  const auto b = f.List.Begin(*ids.rbegin());
  ASSERT_TRUE(a && b);
  EXPECT_NE((*a)->Page.get(), (*b)->Page.get());
  EXPECT_TRUE((*a)->Data != nullptr);
  EXPECT_FALSE(f.List.Begin("0123"));
  EXPECT_FALSE(f.List.Begin(""));
}

TEST(Sessions, AnIdleSessionEndsAndItsPageIsDestroyedButOneInUseStays) {
  TSessionFixture f(150ms);
  const std::string idle = f.List.Create(Visitor);
  const std::string busy = f.List.Create(Visitor);
  {
    const auto use = f.List.Begin(busy);
    ASSERT_TRUE(use);
    std::this_thread::sleep_for(500ms);  // the list's own sweep runs meanwhile
    EXPECT_FALSE(f.List.Begin(idle));
    EXPECT_EQ(f.LivePages(), 1);
    EXPECT_EQ(f.List.Count(), 1u);
  }
  // Its time-out counts from the end of its last request.
  f.List.ExpireIdle();
  EXPECT_TRUE(f.List.Begin(busy));
  std::this_thread::sleep_for(500ms);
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

TEST(Sessions, OneClientHoldsAtMostItsShareAndZeroLiftsTheLimit) {
  TSessionFixture f(1s, 10, 3);
  for (int i = 0; i < 3; ++i) f.List.Create("10.0.0.1");
  EXPECT_THROW(f.List.Create("10.0.0.1"), TSessionLimit);
  // Another client is not held back by the first one's share.
  for (int i = 0; i < 3; ++i) f.List.Create("10.0.0.2");
  EXPECT_THROW(f.List.Create("10.0.0.2"), TSessionLimit);
  EXPECT_EQ(f.List.Count(), 6u);
  // Ended sessions give their client its share back.
  std::this_thread::sleep_for(1600ms);
  for (int i = 0; i < 3; ++i) f.List.Create("10.0.0.1");
  EXPECT_EQ(f.List.Count(), 3u);

  TSessionFixture open(10min, 5, 0);
  for (int i = 0; i < 5; ++i) open.List.Create("10.0.0.1");
  EXPECT_THROW(open.List.Create("10.0.0.1"), TSessionLimit);  // the overall cap still holds
}

TEST(Sessions, VisitorsArrivingTogetherCannotPassEitherLimit) {
  struct TCase {
    std::size_t MaxSessions, MaxPerClient;
    bool OneClient;
    std::size_t Admitted;
  };
  for (const TCase c : {TCase{4, 0, false, 4}, TCase{50, 3, true, 3}, TCase{5, 3, false, 5}}) {
    TSessionFixture f(10min, c.MaxSessions, c.MaxPerClient);
    // A slow page keeps every creator inside Create at the same time.
    f.BeforePage = [] { std::this_thread::sleep_for(50ms); };
    std::atomic<int> refused{0};
    std::vector<std::thread> visitors;
    for (int i = 0; i < 16; ++i)
      visitors.emplace_back([&, i] {
        try {
          f.List.Create(c.OneClient ? "10.0.0.1" : "10.0.0." + std::to_string(i % 8));
        } catch (const TSessionLimit&) {
          ++refused;
        }
      });
    for (auto& v : visitors) v.join();
    EXPECT_EQ(f.List.Count(), c.Admitted) << c.MaxSessions << "/" << c.MaxPerClient;
    EXPECT_EQ(refused, 16 - static_cast<int>(c.Admitted));
  }
}

TEST(Sessions, APageThatFailsGivesItsRoomBack) {
  TSessionFixture f(10min, 2, 1);
  f.BeforePage = [] { throw std::runtime_error("atlas"); };
  EXPECT_THROW(f.List.Create("10.0.0.1"), std::runtime_error);
  EXPECT_THROW(f.List.Create("10.0.0.1"), std::runtime_error);
  f.BeforePage = nullptr;
  f.List.Create("10.0.0.1");
  f.List.Create("10.0.0.2");
  EXPECT_THROW(f.List.Create("10.0.0.3"), TSessionLimit);
  EXPECT_EQ(f.NewSessions, 2);
}

}  // namespace
}  // namespace web
