// What holds for the place and zone the atlas gives for any town line and date: both
// coordinates known or both undefined, the result true exactly when they are known, every
// value a finite number or UndefinedValue, the same answer when asked again, and the zone of
// a rule the one the rule gives.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "atlas/town_data.h"
#include "atlas/towns.h"
#include "core/constants.h"
#include "fuzz_support.h"

namespace fuzz {

inline bool FiniteOrUndefined(double V) {
  return V == core::UndefinedValue || std::isfinite(V);
}

inline void CheckTownData(const atlas::T_Towns& Atlas, std::string_view Line, double T) {
  atlas::TTownData d;
  const bool ok = Atlas.GetTownData(Line, T, d);
  const std::string shown = "town line \"" + std::string(Line.substr(0, 200)) + "\"";
  FUZZ_CHECK_MSG(ok == (d.Latitude != core::UndefinedValue), shown);
  FUZZ_CHECK_MSG((d.Latitude == core::UndefinedValue) == (d.Longitude == core::UndefinedValue),
                 shown);
  FUZZ_CHECK_MSG(FiniteOrUndefined(d.Latitude) && FiniteOrUndefined(d.Longitude) &&
                     FiniteOrUndefined(d.Zone),
                 shown);

  atlas::TTownData again;
  again.Zone = -1;
  FUZZ_CHECK_MSG(Atlas.GetTownData(Line, T, again) == ok && again.Latitude == d.Latitude &&
                     again.Longitude == d.Longitude && again.Zone == d.Zone,
                 shown);

  // A rule is used only with a known longitude, and then it alone gives the zone.
  const std::size_t at = Line.find('@');
  if (at != std::string_view::npos && d.Longitude != core::UndefinedValue) {
    std::string_view field = Line.substr(at + 1);
    field = field.substr(0, field.find('@'));
    const std::string rule = Atlas.ResolveRule(field);
    if (!rule.empty()) {
      const double zone = atlas::ZoneFromRule(rule, T, d.Longitude);
      FUZZ_CHECK_MSG(zone == d.Zone, shown);
    }
  }
}

}  // namespace fuzz
