// The engine's catalogues: object, sign, aspect and house system numbers with their names, and
// the number set in which object and aspect selections travel.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace core {

// A set of whole numbers 0..207 in 26 bytes: number i is bit (i mod 8) of byte (i div 8).
struct TNumberSet {
  std::array<std::uint8_t, 26> Bytes{};

  TNumberSet() = default;
  TNumberSet(std::initializer_list<int> Members) {
    for (int m : Members) Include(m);
  }
  bool Contains(int N) const {
    return N >= 0 && N <= 207 && ((Bytes[N >> 3] >> (N & 7)) & 1);
  }
  void Include(int N) {
    if (N >= 0 && N <= 207) Bytes[N >> 3] |= static_cast<std::uint8_t>(1u << (N & 7));
  }
  void Exclude(int N) {
    if (N >= 0 && N <= 207) Bytes[N >> 3] &= static_cast<std::uint8_t>(~(1u << (N & 7)));
  }
  bool Empty() const {
    for (auto b : Bytes)
      if (b) return false;
    return true;
  }
  friend TNumberSet operator|(TNumberSet A, const TNumberSet& B) {
    for (std::size_t i = 0; i < A.Bytes.size(); ++i) A.Bytes[i] |= B.Bytes[i];
    return A;
  }
  friend TNumberSet operator&(TNumberSet A, const TNumberSet& B) {
    for (std::size_t i = 0; i < A.Bytes.size(); ++i) A.Bytes[i] &= B.Bytes[i];
    return A;
  }
  friend bool operator==(const TNumberSet&, const TNumberSet&) = default;
};

// Names keep their irregular spacing ("2-H" next to "3- H").
inline constexpr std::array<std::string_view, 40> ObjectNames = {
    "Sun",        "Moon",       "Mercury",    "Venus",       "Mars",        "Jupiter",
    "Saturn",     "Uranus",     "Neptune",    "Pluto",       "Chiron",      "Ceres",
    "Juno",       "Pallas",     "Vesta",      "Eclipse",     "Eclipse Next", "New Moon",
    "Asc",        "2-H",        "3- H",       "IC",          "5- H",        "6- H",
    "DSC",        "8- H",       "9- H",       "MC",          "11- H",       "12- H",
    "North Node", "South Node", "White Moon", "Black Moon",  "Picture",     "Prs Fortune",
    "Prs Saturn", "Proserpine", "Ep",         "Vx",
};

// Object number of house cusp k, indexed 1..12 (entry 0 unused).
inline constexpr std::array<std::uint8_t, 13> CuspObjects = {0,  18, 19, 20, 21, 22, 23,
                                                             24, 25, 26, 27, 28, 29};

// The objects the chart builder can compute: 0..9 and 15..39.
TNumberSet DefaultObjectSet();

// Sign 1..12 (entry 0 unused).
inline constexpr std::array<std::string_view, 13> SignNames = {
    "",      "Aries",   "Taurus",  "Gemini",      "Cancer",    "Leo",      "Virgo",
    "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces",
};

struct TAspectSlot {
  std::string_view Name;  // single-byte text; "\xB0" is the degree sign
  double Angle;           // degrees, or a code for the non-angular slots
};

inline constexpr int AspectCount = 24;
inline constexpr double AntiscionCode = 1000;
inline constexpr double ContraAntiscionCode = 2000;
inline constexpr double ParallelCode = 3000;
inline constexpr double ContraParallelCode = 4000;

// Slots 1..84 (entry 0 unused); slots 25..84 are never consulted.
extern const std::array<TAspectSlot, 85> AspectTable;

inline constexpr std::array<std::string_view, 12> HouseSystemNames = {
    "TOPOCENTR",        "PLACIDUS",        "REGIMONT", "CAMPANUS", "KOCH",    "EQUAL HOUSES ASC",
    "EQUAL HOUSES MC",  "SOLAR",           "30-EP",    "1 DAY - 12 EP", "MORINUS", "WHOLE HOUSE",
};

}  // namespace core
