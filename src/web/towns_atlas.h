// The atlas subsystem's atlas as the pages' atlas.
#pragma once

#include <memory>
#include <string>

#include "web/shared_atlas.h"

namespace web {

// Where the service reads its atlas: the data folder when it has "towns.nd", else the
// process's current folder ("").
std::string AtlasFolderOf(const std::string& DataFolder);

// Reads the atlas of Folder once, for every page; throws what the atlas throws when its files
// cannot be read.
std::shared_ptr<const TSharedAtlas> OpenTownsAtlas(const std::string& Folder);

}  // namespace web
