// Text and number helpers shared by the file readers, the atlas, the date texts and the page.
// Texts are single-byte strings of any length. Where a text is kept in a field of at most 255
// characters (a key, a name, an event's dates, a settings value) the keeper cuts it with Cut255,
// so a longer text is kept as its first 255 characters rather than refused.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

using TCharSet = std::bitset<256>;
TCharSet MakeCharSet(std::string_view Chars);
// Control characters 0..32 plus the given extra characters.
TCharSet ControlAndBlank(std::string_view Extra = "");

std::string Cut255(std::string S);

bool ShortStrToInt(std::string_view S, int& Value);
bool ShortStrToFloat(std::string_view S, double& Value);
bool ShortStrToDouble(std::string_view S, double& Value);
std::string IntToShortStr(long long N);
// The value of a hexadecimal digit in either case, -1 for any other character.
int HexDigitValue(char C);
std::string OrdinalSuffix(long long N);

int WordCount(std::string_view S, const TCharSet& Delims);
std::string ExtractWord(int N, std::string_view S, const TCharSet& Delims);
int WordPosition(int N, std::string_view S, const TCharSet& Delims);

std::string PadLeft(std::string_view S, char Ch, int Width);
std::string RemoveCharSet(std::string_view S, const TCharSet& Set);
std::string ShortenWithDots(std::string_view S, int N);
std::string AddBackslash(std::string_view S);
std::string Cp866ToCp1251S(std::string_view S);

void SwapMem(void* P, void* Q, std::uint16_t N);

// The host's windows: a form takes window messages. BroadcastToForms sends one message to
// every form the application owns, in the order of ownership.
class IForm {
 public:
  virtual ~IForm() = default;
  virtual void HandleMessage(int Msg, std::uint16_t WParam, int LParam) = 0;
};

class TApplicationForms {
 public:
  void Add(IForm* Form) { Forms.push_back(Form); }
  void Remove(IForm* Form);
  std::size_t Count() const { return Forms.size(); }
  void BroadcastToForms(int Msg, std::uint16_t WParam, int LParam);

 private:
  std::vector<IForm*> Forms;
};

}  // namespace core
