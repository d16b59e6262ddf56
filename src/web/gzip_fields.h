// Whether a request takes gzip, from its header fields as Beast parsed them. For the HTTP layer
// only; web/gzip.h has the rest of gzip and knows nothing of HTTP.
#pragma once

#include <string>

#include "web/beast.h"
#include "web/gzip.h"

namespace web {

// AcceptsGzip over every Accept-Encoding field of a request, as one list.
inline bool AcceptsGzip(const http::fields& Fields) {
  std::string joined;
  const auto [first, last] = Fields.equal_range(http::field::accept_encoding);
  for (auto it = first; it != last; ++it) {
    if (!joined.empty()) joined += ',';
    joined.append(it->value().data(), it->value().size());
  }
  return AcceptsGzip(joined);
}

}  // namespace web
