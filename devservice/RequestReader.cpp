#include "devservice/RequestReader.h"

#include "client/api/Url.h"

namespace varonel {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Whether a form value holds only unreserved characters and %HH escapes.
bool wellEncoded(const std::string& value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%') {
      if (i + 2 >= value.size() || !isHex(value[i + 1]) || !isHex(value[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(value[i])) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> splitOn(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  for (;;) {
    const auto hit = text.find(separator, pos);
    if (hit == std::string::npos) {
      parts.push_back(text.substr(pos));
      return parts;
    }
    parts.push_back(text.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
}

std::string expected(const std::vector<std::string>& names, const std::string& separator) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i)
    s += (i ? separator : "") + names[i] + "=...";
  return s;
}

FieldRead refuse(int status, std::string reason) {
  return FieldRead{{}, Reply::malformed(status, std::move(reason))};
}

// Splits "name=value" parts and checks the names against the expected ones.
FieldRead readPairs(const std::vector<std::string>& parts, const std::vector<std::string>& names,
                    const std::string& separator, const char* what, bool strictEncoding) {
  if (parts.size() != names.size()) {
    return refuse(400, std::string(what) + " must be " + expected(names, separator) + " (" +
                           std::to_string(names.size()) + " fields), got " + std::to_string(parts.size()));
  }
  FieldRead read;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto eq = parts[i].find('=');
    const std::string name = eq == std::string::npos ? parts[i] : parts[i].substr(0, eq);
    if (eq == std::string::npos || name != names[i]) {
      return refuse(400, std::string(what) + " field " + std::to_string(i + 1) + " must be \"" + names[i] +
                             "\", got \"" + name + "\"");
    }
    const std::string raw = parts[i].substr(eq + 1);
    if (strictEncoding && !wellEncoded(raw)) {
      return refuse(400, std::string(what) + " field \"" + name + "\" is not percent-encoded: \"" + raw + "\"");
    }
    read.values.push_back(PercentDecode(raw));
  }
  return read;
}

}  // namespace

FieldRead ReadQueryFields(const std::vector<std::string>& keys, const std::string& separator,
                          const ReceivedRequest& request) {
  if (keys.empty()) return {};
  return readPairs(splitOn(request.query, separator), keys, separator, "query", false);
}

FieldRead ReadFormFields(const std::vector<std::string>& names, const ReceivedRequest& request) {
  if (request.method != "POST") return refuse(405, "method " + request.method + " not allowed: a form POST is needed");
  if (names.empty()) return {};
  return readPairs(splitOn(request.body, "&"), names, "&", "form body", true);
}

FieldRead ReadEndpointRequest(const EndpointDef& def, const ReceivedRequest& request) {
  const std::string name = def.name;
  switch (def.method) {
    case Method::Post: {
      if (request.method != "POST") {
        return refuse(405, "method " + request.method + " not allowed: the " + name + " takes a form POST");
      }
      if (request.version != "HTTP/1.0")
        return refuse(400, "the " + name + " is posted over HTTP/1.0, got " + request.version);
      const std::pair<const char*, const char*> headers[] = {
          {"Content-Type", "application/x-www-form-urlencoded"},
          {"Accept", "text/html, */*"},
          {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
      };
      for (const auto& [header, value] : headers) {
        if (request.header(header) != value) {
          return refuse(400, std::string("header ") + header + " must be \"" + value + "\", got \"" +
                                 request.header(header) + "\"");
        }
      }
      if (!request.query.empty()) return refuse(400, "the " + name + " takes no query");
      return ReadFormFields(def.fields, request);
    }
    case Method::Get: {
      if (request.method != "GET") {
        return refuse(405, "method " + request.method + " not allowed: the " + name + " is a GET");
      }
      if (request.header("User-Agent") != "iisuser_class") {
        return refuse(400, "header User-Agent must be \"iisuser_class\", got \"" + request.header("User-Agent") + "\"");
      }
      return ReadQueryFields(def.fields, def.querySeparator, request);
    }
    case Method::Page:
    case Method::Shell:
      if (request.method != "GET" && request.method != "HEAD") {
        return refuse(405, "method " + request.method + " not allowed: the " + name + " is a page");
      }
      return ReadQueryFields(def.fields, def.querySeparator, request);
  }
  return refuse(500, "unknown method kind");
}

}  // namespace varonel
