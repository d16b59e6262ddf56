// The atlas subsystem's T_Towns as the page's atlas.
#pragma once

#include "web/atlas_view.h"

namespace web {

TAtlasFactory TownsAtlas();

}  // namespace web
