// The groups of load cases kept in files of their own; load_test.cpp runs them after its own.
#pragma once

#include "load_support.h"

namespace load {

}  // namespace load
