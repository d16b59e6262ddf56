#include "web/intake.h"

#include <gtest/gtest.h>

namespace web {
namespace {

TEST(Intake, BirthTimeFollowsTheTwelveHourRules) {
  struct {
    const char* Text;
    int AmPm;
    double LocalTime;
  } cases[] = {
      {"9:30", 1, 21.30},  {"12:15", 0, 0.15}, {"12:15", 1, 12.15}, {"13:00", 0, 1.00},
      {"13:00", 1, 13.00}, {"9 : 30", 0, 9.30}, {"", 0, 0.00},      {"", 1, 12.00},
      {"half past", 0, 0.00}, {"9,30", 0, 9.30}, {"9:30:15", 0, 0.00},
  };
  const core::Settings s;
  for (const auto& c : cases)
    EXPECT_NEAR(ReadBirthTime(s, c.Text, c.AmPm), c.LocalTime, 1e-12) << c.Text << " " << c.AmPm;
}

TEST(Intake, SignedCoordinatesRemoveBlanksAndTakeTheSignFromTheChooser) {
  struct {
    const char* Text;
    int Index;
    double Value;
  } cases[] = {
      {"40:43", 0, 40.43}, {"40 43", 0, 4043.0}, {"5", 1, -5.0},  {"5", 0, 5.0},
      {"-5", 1, 5.0},      {"-5", 0, -5.0},      {"5", -1, 5.0},  {"", 1, -0.0},
      {"x", 0, 0.0},       {" 74 . 00 ", 1, -74.0},
  };
  for (const auto& c : cases) {
    TIWEdit edit;
    edit.Text = c.Text;
    TIWComboBox combo;
    combo.Items = {"N", "S"};
    combo.ItemIndex = c.Index;
    EXPECT_DOUBLE_EQ(ReadSignedCoord(edit, combo), c.Value) << c.Text << " " << c.Index;
  }
}

TEST(Intake, WholeNumbersFallBackToTheirDefault) {
  EXPECT_EQ(ReadWholeNumber("1967", 2006), 1967);
  EXPECT_EQ(ReadWholeNumber(" -44", 2006), -44);
  for (const char* bad : {"", "19x", "19.5", "99999999999", "1967 "})
    EXPECT_EQ(ReadWholeNumber(bad, 2006), 2006) << bad;
}

}  // namespace
}  // namespace web
