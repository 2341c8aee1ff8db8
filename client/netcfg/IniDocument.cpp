/*
 * A small INI reader. Parse splits text into ordered sections of key/value pairs, and the lookups
 * match section and key names regardless of ASCII case. A section named twice is merged into the
 * first. Keys keep their order and duplicates, and value returns the first match.
 */
#include "client/netcfg/IniDocument.h"

#include <algorithm>

namespace varonel {

namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && blank(s.back()))
    s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  Section* current = nullptr;
  std::size_t pos = 0;
  // The <= lets a final line without a newline still be read. An empty text gives one empty line
  // and an empty document.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      // A header without ']' takes the rest of the line as its name, so "[gameinfo" gives
      // "gameinfo".
      const std::string name(Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
      auto it = std::find_if(doc.m_sections.begin(), doc.m_sections.end(),
                             [&](const Section& s) { return SameName(s.name, name); });
      if (it == doc.m_sections.end()) {
        doc.m_sections.push_back(Section{name, {}});
        // current is re-taken after every push_back, because growing the vector can move its
        // sections.
        current = &doc.m_sections.back();
      } else {
        current = &*it;
      }
      continue;
    }
    // Entries before any header are dropped, as are lines without '='.
    if (!current) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
    current->entries.emplace_back(std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))));
  }
  return doc;
}

const IniDocument::Section* IniDocument::find(const std::string& section) const {
  for (const auto& s : m_sections) {
    if (SameName(s.name, section)) return &s;
  }
  return nullptr;
}

std::vector<std::string> IniDocument::sectionNames() const {
  std::vector<std::string> out;
  for (const auto& s : m_sections)
    out.push_back(s.name);
  return out;
}

std::vector<std::string> IniDocument::keyNames(const std::string& section) const {
  std::vector<std::string> out;
  if (const Section* s = find(section)) {
    for (const auto& e : s->entries)
      out.push_back(e.first);
  }
  return out;
}

const std::vector<IniDocument::Entry>& IniDocument::entries(const std::string& section) const {
  // An unknown section returns a reference to one shared empty list rather than a fresh copy.
  static const std::vector<Entry> kNone;
  const Section* s = find(section);
  return s ? s->entries : kNone;
}

std::string IniDocument::value(const std::string& section, const std::string& key) const {
  if (const Section* s = find(section)) {
    for (const auto& e : s->entries) {
      if (SameName(e.first, key)) return e.second;
    }
  }
  return {};
}

}  // namespace varonel
