// The polar house-system chooser. A quadrant system cannot be drawn beyond the polar circle,
// so the engine may ask its host for one of six systems that work everywhere. The host decides
// how to ask (a desktop dialog, a test script); a host that cannot wait for a person, such as
// the web service, provides no chooser at all and the question is answered as Cancel.
#pragma once

#include <array>
#include <string_view>

#include "core/catalogues.h"
#include "core/text_utils.h"

namespace core {
struct Engine;
}

namespace chart {

// The message that tells the host's windows the house system was chosen anew.
inline constexpr int HouseSystemChangedMessage = 2193;

inline constexpr std::string_view PolarChooserCaption = "House System";
inline constexpr std::string_view PolarChooserPrompt =
    "For high latitudes (near the Polar circle) we recommend to use one of these house system :";

// The offered systems are HouseSystemNames[5..10]; "WHOLE HOUSE" is not among them.
inline constexpr int PolarChoiceFirstSystem = 5;
inline constexpr std::array<std::string_view, 6> PolarChoiceItems = {
    core::HouseSystemNames[5], core::HouseSystemNames[6], core::HouseSystemNames[7],
    core::HouseSystemNames[8], core::HouseSystemNames[9], core::HouseSystemNames[10],
};
// Item 4, "1 DAY - 12 EP", is selected when the question is shown.
inline constexpr int PolarChoicePreselected = 4;

struct TPolarQuestion {
  std::string_view Caption = PolarChooserCaption;
  std::string_view Prompt = PolarChooserPrompt;
  std::array<std::string_view, 6> Items = PolarChoiceItems;
  int Preselected = PolarChoicePreselected;
};

struct TPolarAnswer {
  bool Ok = false;     // false: Cancel, or the question was closed
  int ItemIndex = -1;  // the item selected when OK was given, -1 for none
};

class IPolarChooser {
 public:
  virtual ~IPolarChooser() = default;
  // Blocks until the person answers.
  virtual TPolarAnswer Choose(const TPolarQuestion& Question) = 0;
  // The host's windows that hear of a new choice; null when the host has none.
  virtual core::TApplicationForms* Forms() = 0;
};

// Asks the engine's chooser. OK with an item sets Setup.HouseSystem to 5..10; OK (with or
// without an item) then sends HouseSystemChangedMessage to the host's forms. Cancel, or an
// engine without a chooser, changes nothing and sends nothing.
void AskPolarHouseSystem(core::Engine& E);

}  // namespace chart
