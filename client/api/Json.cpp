#include "client/api/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace varonel {

using nlohmann::json;

bool JsonObject::has(const std::string& member) const {
  auto it = m_json.find(member);
  return it != m_json.end() && !it->is_null();
}

std::optional<std::string> JsonObject::text(const std::string& member) const {
  auto it = m_json.find(member);
  if (it == m_json.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
  if (it->is_number_integer()) {
    return it->is_number_unsigned() ? std::to_string(it->get<std::uint64_t>())
                                    : std::to_string(it->get<std::int64_t>());
  }
  return it->dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<int> JsonObject::integer(const std::string& member) const {
  auto it = m_json.find(member);
  if (it == m_json.end() || it->is_null()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
    return static_cast<int>(v);
  }
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int>(v);
  }
  if (it->is_number_float()) {
    // Compared before the conversion: a double outside the range (or not a number at all) has no int value.
    const double v = std::trunc(it->get<double>());
    if (!(v >= static_cast<double>(INT32_MIN) && v <= static_cast<double>(INT32_MAX))) return std::nullopt;
    return static_cast<int>(v);
  }
  if (it->is_string()) {
    std::string s = it->get<std::string>();
    const auto b = s.find_first_not_of(" \t");
    const auto e = s.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    s = s.substr(b, e - b + 1);
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

bool JsonNestsDeeperThan(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::optional<JsonObject> ReadJsonObject(const std::string& text) {
  if (JsonNestsDeeperThan(text, kMaxJsonDepth)) return std::nullopt;
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return JsonObject(std::move(j));
}

void JsonMemberReader::required(const std::string& member, std::string& field) {
  if (m_stopped) return;
  auto v = m_object.text(member);
  if (!v) {
    m_stopped = true;
    m_missing = member;
    return;
  }
  field = *v;
}

void JsonMemberReader::required(const std::string& member, int& field) {
  if (m_stopped) return;
  if (!m_object.has(member)) {
    m_stopped = true;
    m_missing = member;
    return;
  }
  // A present member that is not a number reads as 0.
  field = m_object.integer(member).value_or(0);
}

void JsonMemberReader::optional(const std::string& member, std::string& field) {
  if (m_stopped) return;
  field = m_object.text(member).value_or(std::string());
}

}  // namespace varonel
