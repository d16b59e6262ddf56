#include "report/text_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/errors.h"

namespace report {
namespace {

class TextStoreTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& Bytes) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("text_store_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::ofstream(path, std::ios::binary) << Bytes;
    Paths.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const auto& p : Paths) std::filesystem::remove(p);
  }
  std::vector<std::filesystem::path> Paths;
};

TEST_F(TextStoreTest, WriteTextCopiesTheParagraphBetweenKeys) {
  TText_Interp store;
  ASSERT_TRUE(store.LoadFromFile(Write("@SUN_IN_10H\r\nfirst\r\nsecond\r\n@SUN_IN_11H\r\nother")));
  std::vector<std::string> dest{"kept"};
  ASSERT_TRUE(store.WriteText("@SUN_IN_10H", dest));
  EXPECT_EQ(dest, (std::vector<std::string>{"kept", "", "</b></b>", "first", "second", "<br>"}));
  // The last key takes every line to the end of the file.
  dest.clear();
  ASSERT_TRUE(store.WriteText("@SUN_IN_11H", dest));
  EXPECT_EQ(dest, (std::vector<std::string>{"", "</b></b>", "other", "<br>"}));
}

TEST_F(TextStoreTest, KeyRules) {
  TText_Interp store;
  store.LoadFromFile(Write("@A   \nwith blanks\n@B\t\ntab\n @C\nindented\n@A\nsecond A\n@a\nlower\n"
                           "mid @D line\n@E\n@F\nf\n"));
  EXPECT_EQ(store.FindKey("@A"), 1);  // trailing blanks are not part of the key
  EXPECT_EQ(store.FindKey("@B"), -1);  // a tab is
  EXPECT_NE(store.FindKey("@B\t"), -1);
  EXPECT_EQ(store.FindKey(" @C"), -1);  // an indented line is text
  EXPECT_EQ(store.FindKey("@D"), -1);
  EXPECT_NE(store.FindKey("@a"), store.FindKey("@A"));  // case matters

  std::vector<std::string> dest;
  store.WriteText("@B\t", dest);  // the indented line neither defines nor ends a text
  EXPECT_EQ(dest, (std::vector<std::string>{"", "</b></b>", "tab", " @C", "indented", "<br>"}));
  dest.clear();
  store.WriteText("@A", dest);  // the first of two equal keys wins
  EXPECT_EQ(dest[2], "with blanks");
  dest.clear();
  store.WriteText("@E", dest);  // a key with no lines
  EXPECT_EQ(dest, (std::vector<std::string>{"", "</b></b>", "<br>"}));
}

TEST_F(TextStoreTest, MissingFileGivesAnEmptyStore) {
  TText_Interp store;
  EXPECT_TRUE(store.LoadFromFile("/nonexistent/QuorelProgress.txt"));
  std::vector<std::string> dest;
  EXPECT_FALSE(store.WriteText("@SUN_IN_1H", dest));
  EXPECT_TRUE(dest.empty());
}

TEST_F(TextStoreTest, UnreadableFileRaisesWithItsName) {
  TText_Interp store;
  const auto dir = std::filesystem::temp_directory_path();  // exists but is no file
  EXPECT_THROW(store.LoadFromFile(dir.string()), core::EInOutError);
}

TEST(SplitLines, AllLineEnds) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitLines("").empty());
}

}  // namespace
}  // namespace report
