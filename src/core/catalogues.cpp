/*
 * Supplies the default object selection and the aspect table, whose used slots come first and
 * whose remaining slots get a bare degree sign as name and angle 0.
 */
#include "core/catalogues.h"

namespace core {

TNumberSet DefaultObjectSet() {
  TNumberSet S;
  // The two loops leave out 10 to 14, Chiron to Vesta.
  for (int i = 0; i <= 9; ++i) S.Include(i);
  for (int i = 15; i <= 39; ++i) S.Include(i);
  return S;
}

namespace {

constexpr std::array<TAspectSlot, 85> MakeAspectTable() {
  std::array<TAspectSlot, 85> t{};
  t[0] = {"", 0};
  const TAspectSlot used[AspectCount] = {
      {"  0\xB0", 0},           {" 60\xB0", 60},          {" 90\xB0", 90},
      {"120\xB0", 120},         {"180\xB0", 180},         {" 30\xB0", 30},
      {"150\xB0", 150},         {" 45\xB0", 45},          {"135\xB0", 135},
      {" 72\xB0", 72},          {" 36\xB0", 36},          {"144\xB0", 144},
      {"108\xB0", 108},         {" 51\xB0", 51.428571},   {" 40\xB0", 40},
      {" 80\xB0", 80},          {" 20\xB0", 20},          {"100\xB0", 100},
      {"Antis", AntiscionCode}, {"ContrAntis", ContraAntiscionCode},
      {" 18\xB0", 18},          {"Parallel", ParallelCode},
      {"ContrParal", ContraParallelCode}, {"22.5\xB0", 22.5},
  };
  // The list counts from 0 and the slots from 1: used[0], the 0 degree aspect, becomes slot 1 and
  // used[23] slot 24.
  for (int i = 0; i < AspectCount; ++i) t[i + 1] = used[i];
  for (int i = AspectCount + 1; i <= 84; ++i) t[i] = {"  \xB0", 0};
  return t;
}

}  // namespace

const std::array<TAspectSlot, 85> AspectTable = MakeAspectTable();

}  // namespace core
