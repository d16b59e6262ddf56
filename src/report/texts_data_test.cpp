// The shipped interpretation texts: every key an event can ask for is there once, with text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "report/events.h"
#include "report/forecast_search.h"
#include "report/text_store.h"

namespace report {
namespace {

std::vector<std::string> EveryEventKey() {
  std::vector<std::string> keys;
  TOneInterp e;
  e.Type = etHouse;
  for (int o = 0; o < core::ObjectCount; ++o) {
    if (!IngressObjects.Contains(o)) continue;
    for (int k = 1; k <= 12; ++k) {
      e.HouseObject = o, e.House = k;
      keys.push_back(e.GetKey());
    }
  }
  e.Type = etAspect;
  for (int p : AspectMovingObjects)
    for (int q : AspectNatalObjects)
      for (int a = 1; a <= 5; ++a) {
        e.MovingObject = p, e.NatalObject = q, e.Aspect = a;
        keys.push_back(e.GetKey());
      }
  e.Type = etQuadrant;
  for (int q = 1; q <= 4; ++q) {
    e.Quadrant = q;
    keys.push_back(e.GetKey());
  }
  e.Type = etSaturnAge;
  for (int j = 1; j <= 12; ++j) {
    e.AgeIndex = j;
    keys.push_back(e.GetKey());  // the squares of one cycle share a key
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

TEST(ShippedTexts, EveryEventKeyHasExactlyOneNonEmptyText) {
  TText_Interp store;
  store.LoadFromFile(std::string(FORECAST_SOURCE_DIR) + "/data/QuorelProgress.txt");
  std::map<std::string, int> occurrences;
  for (int i = 0; i < store.Index.Count(); ++i) ++occurrences[store.Index.Items(i).Text];

  const auto keys = EveryEventKey();
  EXPECT_EQ(keys.size(), 144u + 750u + 4u + 9u);
  for (const auto& key : keys) {
    EXPECT_EQ(occurrences[key], 1) << key;
    std::vector<std::string> text;
    ASSERT_TRUE(store.WriteText(key, text)) << key;
    const bool hasWords = std::any_of(text.begin() + 2, text.end() - 1,
                                      [](const std::string& l) { return l.size() > 40; });
    EXPECT_TRUE(hasWords) << key;
  }
  // Nothing else: a key no event asks for is a typo that hides a missing text.
  EXPECT_EQ(static_cast<std::size_t>(store.Index.Count()), keys.size());
}

}  // namespace
}  // namespace report
