#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace varonel {

// What the development service answers. Text bodies are UTF-8 here and leave in the service's code page.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "text/html";
  bool bytes = false;   // the body is sent as it is (downloads), not converted to the code page
  std::string refusal;  // why the request was refused; the body is then the endpoint's own refusal

  static Reply text(std::string body) { return Reply{200, std::move(body), "text/html", false, {}}; }
  static Reply json(const nlohmann::ordered_json& object) { return text(object.dump()); }
  // A request the endpoint refuses with its own answer (an HTTP 200 whose body says no).
  static Reply refuse(std::string body, std::string reason) {
    return Reply{200, std::move(body), "text/html", false, std::move(reason)};
  }
  // A request that is malformed at the HTTP level: an error status with the reason as plain text.
  static Reply malformed(int status, std::string reason) {
    return Reply{status, reason + "\n", "text/plain", false, reason};
  }
};

}  // namespace varonel
