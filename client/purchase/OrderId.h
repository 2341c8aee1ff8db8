#pragma once

#include <string>

#include "base/LocalDateTime.h"
#include "client/core/Random.h"

namespace varonel {

// A new order identifier, 24 characters: the local date as yyyymmdd, "-", a random whole number below 100000000
// right-aligned in eight characters (blanks on the left), "-", the local time as hhnnss.
std::string MakeOrderIdentifier(const LocalDateTime& now, Random& random);

}  // namespace varonel
