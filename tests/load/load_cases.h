// The groups of load cases kept in files of their own; load_test.cpp runs them after its own.
#pragma once

#include "load_support.h"

namespace load {

// The session table shared by crowds behind one address and by many addresses.
void SessionSharing(const std::string& Binary, const fs::path& Root, const fs::path& Shipped);

}  // namespace load
