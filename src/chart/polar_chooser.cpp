/*
 * Puts the polar house-system question to the engine's chooser, stores a valid pick and then
 * broadcasts the change.
 */
#include "chart/polar_chooser.h"

#include "core/engine.h"

namespace chart {

void AskPolarHouseSystem(core::Engine& E) {
  IPolarChooser* chooser = E.PolarChooser;
  if (chooser == nullptr) return;  // a host that cannot wait answers Cancel
  const TPolarAnswer answer = chooser->Choose(TPolarQuestion{});
  if (!answer.Ok) return;
  // Item 4 becomes system 4 + 5 = 9; an index outside 0..5 keeps the old system.
  if (answer.ItemIndex >= 0 && answer.ItemIndex < static_cast<int>(PolarChoiceItems.size()))
    E.Setup.HouseSystem =
        static_cast<core::THouseSystem>(answer.ItemIndex + PolarChoiceFirstSystem);
  if (core::TApplicationForms* forms = chooser->Forms())
    forms->BroadcastToForms(HouseSystemChangedMessage, 0, 0);
}

}  // namespace chart
