#pragma once

#include "devservice/Reply.h"
#include "devservice/ServiceCall.h"
#include "devservice/ServiceState.h"

namespace varonel {

// The update description ("userid" and "checkcode" must both be "aa") and the files it lists, served at
// /update/file.php?name=FILENAME.
Reply UpdateDescriptionReply(const ServiceCall& call, ServiceState& state);
Reply UpdateFileReply(const ServiceCall& call, ServiceState& state);

}  // namespace varonel
