#include "client/purchase/OrderId.h"

#include <cstdio>

namespace varonel {

std::string MakeOrderIdentifier(const LocalDateTime& now, Random& random) {
  const int number = random.next(100000000);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%8d-%02d%02d%02d", now.year % 10000, now.month, now.day, number,
                now.hour, now.minute, now.second);
  return buf;
}

}  // namespace varonel
