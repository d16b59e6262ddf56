// The settings-file reader and its typed reads on any file: every read answers with the value
// or its default, never with a NaN, a number outside its range or a text that still holds a
// line break.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogues.h"
#include "core/chart_record.h"
#include "core/typed_ini_file.h"
#include "core/text_utils.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t MaxSections = 8;
constexpr std::size_t MaxKeys = 12;

// The keys of the scan settings file, so that the typed reads meet values that look real.
constexpr std::array<std::string_view, 16> KnownKeys = {
    "Name",         "Break_Name",   "Kind",         "TimeConv",   "AdditionalR",  "Scan_Maska",
    "Scan_Aspects", "Scan_Orb",     "Scan_Orb_1_5", "Use",        "DegrPerYear",  "CuspFromObj",
    "MPBeginPoint", "Scan_Situation", "SupportChart", "RefProection",
};

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

std::string Fold(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string Upper(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Key candidates taken from the text itself: whatever stands before an "=" on a line.
std::vector<std::string> CandidateKeys(std::string_view Text) {
  std::vector<std::string> keys(KnownKeys.begin(), KnownKeys.end());
  std::size_t start = 0;
  while (start < Text.size() && keys.size() < KnownKeys.size() + MaxKeys) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string_view::npos) end = Text.size();
    const std::string_view line = Text.substr(start, end - start);
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = line.substr(0, eq);
      while (!key.empty() && IsBlank(key.front())) key.remove_prefix(1);
      while (!key.empty() && IsBlank(key.back())) key.remove_suffix(1);
      keys.emplace_back(key);
    }
    start = end + 1;
  }
  return keys;
}

void CheckTextValue(const std::string& V) {
  FUZZ_CHECK(V.find('\n') == std::string::npos);
  FUZZ_CHECK(V.empty() || (!IsBlank(V.front()) && !IsBlank(V.back())));
}

void CheckKey(const core::TSpecIniFile& F, const std::string& S, const std::string& K) {
  // A key is there when two different defaults give the same answer.
  const std::string v = F.ReadString(S, K, "\x01one");
  const bool present = F.ReadString(S, K, "\x02two") == v;
  if (present) {
    CheckTextValue(v);
    // Names compare without regard to the case of A..Z.
    FUZZ_CHECK(F.ReadString(Upper(S), Upper(K), "\x03three") == v);
  } else {
    FUZZ_CHECK(v == "\x01one");
  }

  // An integer is readable exactly when two different defaults give the same answer.
  const std::int32_t a = F.ReadInteger(S, K, 17);
  const std::int32_t b = F.ReadInteger(S, K, -23);
  if (a != b) {
    FUZZ_CHECK(a == 17 && b == -23);
    FUZZ_CHECK(F.ReadBool(S, K, true) && !F.ReadBool(S, K, false));
  } else {
    FUZZ_CHECK(present);
    FUZZ_CHECK(F.ReadBool(S, K, true) == (a != 0) && F.ReadBool(S, K, false) == (a != 0));
  }

  double x = 0.0, y = 0.0;
  const double rx = F.ReadFloat(S, K, core::UndefinedValue, x);
  const double ry = F.ReadFloat(S, K, -2.5, y);
  FUZZ_CHECK(rx == x && ry == y);
  FUZZ_CHECK(std::isfinite(x) && std::isfinite(y));
  if (x != y) FUZZ_CHECK(x == core::UndefinedValue && y == -2.5);
  if (!present) FUZZ_CHECK(x == core::UndefinedValue);

  const core::TCharSet delims = core::ControlAndBlank(",");
  const int words = present ? core::WordCount(v, delims) : 0;

  // ReadSet: Default only for an empty value; a full default set cannot come from fewer words.
  core::TNumberSet full;
  for (int i = 0; i <= 207; ++i) full.Include(i);
  core::TNumberSet set{99};
  F.ReadSet(S, K, full, set);
  if (!present || v.empty()) FUZZ_CHECK(set == full);
  else if (set == full) FUZZ_CHECK(words >= 208);

  // ReadWordArray into arrays of their exact size (so that a write past either end is seen),
  // with Dest shorter than Defaults and the other way round.
  for (const auto& [nDefaults, nDest] : {std::pair<std::size_t, std::size_t>{40, 40}, {40, 3}, {2, 40}}) {
    std::vector<std::uint16_t> defaults(nDefaults);
    for (std::size_t i = 0; i < nDefaults; ++i) defaults[i] = static_cast<std::uint16_t>(i * 7 + 3);
    std::vector<std::int16_t> dest(nDest, -1);
    F.ReadWordArray(S, K, defaults, dest);
    const std::size_t slots = std::min(nDefaults, nDest);
    for (std::size_t i = 0; i < nDest; ++i) {
      if (i >= slots) FUZZ_CHECK(dest[i] == -1);  // beyond the defaults: untouched
      else if (i >= static_cast<std::size_t>(words))
        FUZZ_CHECK(dest[i] == static_cast<std::int16_t>(defaults[i]));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view text = fuzz::AsText(Data, Size);
  const std::string path = fuzz::WriteFile("ini", "settings.ini", text);
  const core::TSpecIniFile F(path);

  const std::vector<std::string> sections = F.ReadSections();
  std::set<std::string> folded;
  for (const std::string& s : sections) {
    FUZZ_CHECK(s.find('\n') == std::string::npos && s.find(']') == std::string::npos);
    FUZZ_CHECK(s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back())));
    FUZZ_CHECK(F.SectionExists(s) && F.SectionExists(Upper(s)));
    FUZZ_CHECK_MSG(folded.insert(Fold(s)).second, "section listed twice: " + s);
  }
  // Every section starts with a "[" line, so there are never more sections than lines.
  FUZZ_CHECK(sections.size() <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);

  const std::vector<std::string> keys = CandidateKeys(text);
  std::vector<std::string> probe(sections.begin(),
                                 sections.begin() + static_cast<std::ptrdiff_t>(std::min(sections.size(), MaxSections)));
  probe.emplace_back("no such section");
  for (const std::string& s : probe)
    for (const std::string& k : keys) CheckKey(F, s, k);
  return 0;
}
