#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devservice/ReceivedRequest.h"

namespace varonel {

// A request that passed the endpoint's checks, with what the handlers need to answer it.
struct ServiceCall {
  const ReceivedRequest& request;
  std::vector<std::string> values;  // fields or query values in table order, decoded
  std::string self;                 // host:port of the main port
  std::string backup;               // host:port of the backup port
  std::int64_t nowMs = 0;

  // Replaces "{self}" and "{backup}" by the service's own addresses.
  std::string expand(const std::string& text) const;
  const std::string& value(std::size_t i) const { return values.at(i); }
};

}  // namespace varonel
