#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace varonel {

// A reply object. Members are read as text whatever their JSON type: a number gives its decimal text, true/false
// give "true"/"false", an object or array its JSON text; null counts as absent.
class JsonObject {
 public:
  explicit JsonObject(nlohmann::json object) : m_json(std::move(object)) {}
  bool has(const std::string& member) const;
  std::optional<std::string> text(const std::string& member) const;
  // A number, or a text holding a decimal integer (surrounding blanks allowed); nullopt otherwise, and for a number
  // outside the 32-bit range (a fraction is cut off: 7.9 reads as 7).
  std::optional<int> integer(const std::string& member) const;
  const nlohmann::json& raw() const { return m_json; }

 private:
  nlohmann::json m_json;
};

// Arrays and objects nested deeper than this make a reply unreadable: no reply of the service nests more than two
// levels, and a deeper one would only cost stack when a member is turned back into text.
inline constexpr int kMaxJsonDepth = 64;

// Parses a reply body as strict JSON; nullopt when it is not valid JSON, not an object, or nested deeper than
// kMaxJsonDepth.
std::optional<JsonObject> ReadJsonObject(const std::string& text);

// Whether arrays and objects in the text nest deeper than maxDepth (strings are skipped; the text need not be
// valid JSON).
bool JsonNestsDeeperThan(std::string_view text, int maxDepth);

// Reads members in a fixed order. Required members must be present: the first absent one ends the reading, and
// it and every later member (required or optional) keep their previous values. An absent optional member clears
// its field.
class JsonMemberReader {
 public:
  explicit JsonMemberReader(const JsonObject& object) : m_object(object) {}
  void required(const std::string& member, std::string& field);
  void required(const std::string& member, int& field);
  void optional(const std::string& member, std::string& field);
  // False once a required member was missing.
  bool complete() const { return !m_stopped; }
  // The member that ended the reading, if any.
  const std::string& missing() const { return m_missing; }

 private:
  const JsonObject& m_object;
  bool m_stopped = false;
  std::string m_missing;
};

}  // namespace varonel
