#pragma once

#include "platform/Pinger.h"

namespace varonel {

// Sends threads x perThread echoes to distinct loopback addresses (127.0.<thread>.<n>), all asynchronously so
// that they are in flight together, each with a payload size of its own, and checks that every caller got the
// reply of its own address.
void ExpectEchoBurstMatched(Pinger& pinger, int threads, int perThread);

}  // namespace varonel
