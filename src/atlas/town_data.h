// The words of a town line and its dated zone rules. Values are packed D.MMSS (H.MMSS);
// every failure is a false result or UndefinedValue, never an exception.
//
// Coordinate word: "41N20", "74W0030" (degrees, letter, minutes or minutes and seconds) or a
// plain decimal "41.5" / "41,5". Zone word: "5W00", "3E30". Zone token: a zone word and a
// two-letter kind, "5W00ST". Zone rule: "5W00ST,04/30/1967 5W00SZ,10/29/1967 5W00ST", each
// dated entry applying to the dates after its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace atlas {

enum class TZoneKind : std::uint8_t {
  Standard = 0,      // "ST", and any suffix the atlas does not know
  Summer = 1,        // "SZ": one hour added
  AR = 2,            // "AR": one hour added
  DoubleSummer = 3,  // "DZ": two hours added
  LocalMean = 4,     // "LM": the town's own mean time from its longitude
};

// Value is written only when the word is valid.
bool ParseCoord(std::string_view Word, double& Value);
bool ParseZoneHours(std::string_view Word, double& Value);
// Longitude (packed) serves the "LM" kind. When the token is invalid Zone is 0 and Kind is
// the kind its last two letters name (Standard when it has no more than two characters).
bool ParseZone(std::string_view Token, double Longitude, double& Zone, TZoneKind& Kind);
// The zone of the rule at T (centuries), UndefinedValue when any entry does not parse.
double ZoneFromRule(std::string_view Rule, double T, double Longitude);

}  // namespace atlas
