#include "client/lines/LineCatalog.h"

#include <sstream>

#include "client/core/Utf8.h"
#include "client/lines/AddressCodec.h"
#include "client/lines/SplitFields.h"

namespace varonel {

namespace {

std::string lowerAscii(std::string text) {
  for (auto& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

}  // namespace

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

LineCatalog LineCatalog::Parse(std::string_view text) {
  LineCatalog c;
  std::istringstream in{std::string(text)};
  std::string raw;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t current = kNone;  // a position: the vector moves its sections as it grows
  while (std::getline(in, raw)) {
    const std::string line = TrimControl(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      std::string name = TrimControl(line.substr(1, line.size() - 2));
      const auto [it, added] = c.m_index.try_emplace(lowerAscii(name), c.m_sections.size());
      if (added) c.m_sections.push_back(Section{std::move(name), {}});
      current = it->second;
      continue;
    }
    if (current == kNone) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    c.m_sections[current].entries.emplace_back(TrimControl(line.substr(0, eq)), TrimControl(line.substr(eq + 1)));
  }
  return c;
}

const LineCatalog::Section* LineCatalog::find(const std::string& section) const {
  const auto it = m_index.find(lowerAscii(section));
  return it == m_index.end() ? nullptr : &m_sections[it->second];
}

std::vector<std::string> LineCatalog::sectionNames() const {
  std::vector<std::string> names;
  for (const auto& s : m_sections)
    names.push_back(s.name);
  return names;
}

std::vector<std::string> LineCatalog::keyNames(const std::string& section) const {
  std::vector<std::string> names;
  if (const Section* s = find(section)) {
    for (const auto& e : s->entries)
      names.push_back(e.first);
  }
  return names;
}

std::size_t LineCatalog::entryCount(const std::string& section) const {
  const Section* s = find(section);
  return s ? s->entries.size() : 0;
}

const std::vector<LineCatalog::Entry>& LineCatalog::entries(const std::string& section) const {
  static const std::vector<Entry> kNone;
  const Section* s = find(section);
  return s ? s->entries : kNone;
}

std::string LineCatalog::value(const std::string& section, const std::string& key) const {
  if (const Section* s = find(section)) {
    for (const auto& e : s->entries) {
      if (SameTextIgnoringCase(e.first, key)) return e.second;
    }
  }
  return {};
}

ps MakeLineRow(const std::string& name, const std::string& value) {
  const auto f = SplitFields(value, ",");
  ps row;
  row.ip = UnscrambleAddress(f[0]);
  row.name = name;
  row.onlinerate = f[1];
  row.marknum = f[3];
  row.areaname = f[4];
  row.zonename = f[5];
  return row;
}

}  // namespace varonel
