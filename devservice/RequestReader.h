#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/api/EndpointTable.h"
#include "devservice/ReceivedRequest.h"
#include "devservice/Reply.h"

namespace varonel {

// The values of a request's fields or query keys in table order, or the reply that refuses the request.
struct FieldRead {
  std::vector<std::string> values;
  std::optional<Reply> refusal;
};

// Checks a request against its endpoint the way the service does, and reads its values:
//  form POST endpoints: method POST over HTTP/1.0, Content-Type "application/x-www-form-urlencoded", Accept
//    "text/html, */*", User-Agent "Mozilla/3.0 (compatible; Indy Library)", no query, and a body of exactly the
//    endpoint's fields, in order, each value percent-encoded;
//  GET endpoints: method GET, User-Agent "iisuser_class", a query of exactly the endpoint's keys in order joined
//    by the endpoint's separator ("&&" for the line lists);
//  pages: GET or HEAD; pages with query keys need exactly those keys.
// Malformed requests are refused with an HTTP error status and the reason.
FieldRead ReadEndpointRequest(const EndpointDef& def, const ReceivedRequest& request);

// A query of exactly these keys in order, joined by the separator; values may be percent-encoded.
FieldRead ReadQueryFields(const std::vector<std::string>& keys, const std::string& separator,
                          const ReceivedRequest& request);

// A form body of exactly these fields in order, each value percent-encoded; the method must be POST.
FieldRead ReadFormFields(const std::vector<std::string>& names, const ReceivedRequest& request);

}  // namespace varonel
