// The groups of load cases kept in files of their own; load_test.cpp runs them after its own.
#pragma once

#include "load_support.h"

namespace load {

// Birth years far from our era refused at once; report names that a day never runs out of and
// that no probe of short names finds; the short names of earlier versions still served.
void YearsAndNames(const std::string& Binary, const fs::path& Root, const fs::path& Shipped);
// The session table shared by crowds behind one address and by many addresses.
void SessionSharing(const std::string& Binary, const fs::path& Root, const fs::path& Shipped);
// The HTTP layer from outside: fairness of its threads, slow links, gzip, message framing and
// the connection limits (http_cases.cpp).
void HttpTransfer(const std::string& Binary, const fs::path& Root, const fs::path& Shipped);
// The atlas shared by every page: open files of 1,000 sessions, memory of 200 sessions with
// the largest town list, and the time of a new page beside a 404.
void SharedAtlas(const std::string& Binary, const fs::path& Root, const fs::path& Shipped);

}  // namespace load
