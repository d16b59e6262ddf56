#include "web/session.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "web/test_support.h"

namespace web {
namespace {

using namespace std::chrono_literals;
using testing::FakeAtlasFactory;
using testing::TScratchFolder;

struct TSessionFixture {
  explicit TSessionFixture(std::chrono::milliseconds Timeout)
      : Pool(1),
        Services{Folder.Path(), "http://x", FakeAtlasFactory(&Destroyed), nullptr, &Pool},
        Sessions(std::make_unique<TSessionList>(
            Timeout, [this] { return std::make_unique<TformMain>(Services); },
            [this](TSession& S) {
              ++NewSessions;
              S.Data = std::make_unique<TUserSession>();
            })),
        List(*Sessions) {}
  TScratchFolder Folder;
  TEnginePool Pool;
  std::atomic<int> Destroyed{0};
  int NewSessions = 0;
  TPageServices Services;
  std::unique_ptr<TSessionList> Sessions;
  TSessionList& List;
};

TEST(Sessions, IdsAreLongRandomAndEachSessionHasItsOwnPage) {
  TSessionFixture f(10min);
  std::set<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    const std::string id = f.List.Create();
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
  const std::string idle = f.List.Create();
  const std::string busy = f.List.Create();
  {
    const auto use = f.List.Begin(busy);
    ASSERT_TRUE(use);
    std::this_thread::sleep_for(500ms);  // the list's own sweep runs meanwhile
    EXPECT_FALSE(f.List.Begin(idle));
    EXPECT_EQ(f.Destroyed, 1);
    EXPECT_EQ(f.List.Count(), 1u);
  }
  // Its time-out counts from the end of its last request.
  f.List.ExpireIdle();
  EXPECT_TRUE(f.List.Begin(busy));
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(f.List.Begin(busy));
  EXPECT_EQ(f.Destroyed, 2);
}

TEST(Sessions, EndingTheListDestroysEveryPage) {
  TSessionFixture f(10min);
  f.List.Create();
  f.List.Create();
  EXPECT_EQ(f.Destroyed, 0);
  f.Sessions.reset();
  EXPECT_EQ(f.Destroyed, 2);
}

}  // namespace
}  // namespace web
