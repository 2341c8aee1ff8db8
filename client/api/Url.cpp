#include "client/api/Url.h"

#include "client/core/Utf8.h"

namespace varonel {

std::string BuildUrl(const std::string& urlTemplate, const std::string& placeholder, const std::string& domain) {
  if (placeholder.empty()) return urlTemplate;
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const auto hit = urlTemplate.find(placeholder, pos);
    if (hit == std::string::npos) break;
    out.append(urlTemplate, pos, hit - pos);
    out += domain;
    pos = hit + placeholder.size();
  }
  out.append(urlTemplate, pos, std::string::npos);
  return out;
}

std::string PercentEncode(const std::string& value) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string PercentDecode(const std::string& value) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '+') {
      out.push_back(' ');
    } else if (value[i] == '%' && i + 2 < value.size() && hex(value[i + 1]) >= 0 &&
               hex(value[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(value[i + 1]) * 16 + hex(value[i + 2])));
      i += 2;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

std::string BuildFormBody(const std::vector<std::string>& fieldLines) {
  auto encodeLine = [](const std::string& line) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) return line;
    return line.substr(0, eq + 1) + PercentEncode(line.substr(eq + 1));
  };
  if (fieldLines.size() == 1) return encodeLine(TrimControl(fieldLines.front()));
  std::string body;
  for (std::size_t i = 0; i < fieldLines.size(); ++i) {
    if (i) body += '&';
    body += encodeLine(fieldLines[i]);
  }
  return body;
}

}  // namespace varonel
