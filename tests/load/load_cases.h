// The groups of load cases kept in files of their own; load_test.cpp runs them after its own.
#pragma once

#include "load_support.h"

namespace load {

// The HTTP layer from outside: fairness of its threads, slow links, gzip, message framing and
// the connection limits (http_cases.cpp).
void HttpTransfer(const std::string& Binary, const fs::path& Root, const fs::path& Shipped);

}  // namespace load
