#include "devservice/ServiceCall.h"

#include "client/api/Url.h"

namespace varonel {

std::string ServiceCall::expand(const std::string& text) const {
  return BuildUrl(BuildUrl(text, "{self}", self), "{backup}", backup);
}

}  // namespace varonel
