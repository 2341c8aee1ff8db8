#pragma once

#include <functional>
#include <map>
#include <string>

#include "devservice/ReceivedRequest.h"
#include "devservice/Reply.h"
#include "devservice/RequestReader.h"
#include "devservice/ServiceCall.h"
#include "devservice/ServiceState.h"

namespace varonel {

// One path of the service: how its requests are checked and read, and who answers them.
struct ServiceRoute {
  std::string endpoint;  // the endpoint's name ("user check")
  std::function<FieldRead(const ReceivedRequest&)> read;
  std::function<Reply(const ServiceCall&, ServiceState&)> answer;
};

// Every path the service answers: the endpoint table's paths, checked as the table says, plus the pages named by
// bootstrap values, the game-choice target, the payment provider and the update files.
const std::map<std::string, ServiceRoute>& ServiceRoutes();

}  // namespace varonel
