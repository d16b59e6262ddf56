// The groups of load cases kept in files of their own; load_test.cpp runs them after its own.
#pragma once

#include "load_support.h"

namespace load {

// The atlas shared by every page: open files of 1,000 sessions, memory of 200 sessions with
// the largest town list, and the time of a new page beside a 404.
void SharedAtlas(const std::string& Binary, const fs::path& Root, const fs::path& Shipped);

}  // namespace load
