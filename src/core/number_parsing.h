// Number texts as visitors and data files write them, and the 12-hour clock. The syntax is
// strict: optional leading blanks and sign, then the number and nothing after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace core {

// Integer and decimal parsers of the engine. On failure FailPos is the 1-based position of the
// first character that does not fit (1 for the empty text).
bool ParseInteger(std::string_view S, long long& Value, int& FailPos);
bool ParseDecimal(std::string_view S, double& Value, int& FailPos);

bool ParseFloatDef(std::string_view S, double& Value, double Default);
std::string RemoveChar(std::string_view S, char Ch);
std::string ReplaceFirst(std::string_view Old, std::string_view New, std::string_view S);
void HoursTo12(const Settings& St, double H, std::uint8_t& PM, double& H12);
double HoursFrom12(const Settings& St, std::uint8_t AmPm, double H);

}  // namespace core
