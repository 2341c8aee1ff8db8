#pragma once

#include "devservice/DemoData.h"
#include "platform/sim/SimNetwork.h"

namespace varonel {

// The sim network the demo's lines form: one server per line address, accepting exactly the credentials the
// client dials that line with for the data's accounts (by the line mark, or by the form of its line query), and
// answering echoes as the line's echoMs and echoSilent say.
SimNetwork SimNetworkFor(const DemoData& data);

}  // namespace varonel
