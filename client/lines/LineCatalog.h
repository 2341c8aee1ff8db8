#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/core/LineRow.h"

namespace varonel {

// The line catalogue: an INI text of areas (sections) and their lines (name = value). A line "[name]" opens a
// section; names and values are trimmed, empty lines and lines beginning with ";" are ignored, a section named
// twice continues the first, section and key lookup ignores case, and the order of sections and of keys is the
// order of the text. The client's one INI reader: the game route list is read with it too. Sections are found
// through an index of their names, so reading and lookups take the same time however many sections there are.
class LineCatalog {
 public:
  using Entry = std::pair<std::string, std::string>;  // name, value
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  static LineCatalog Parse(std::string_view text);

  bool empty() const { return m_sections.empty(); }
  std::vector<std::string> sectionNames() const;
  // Key names of a section in order (empty when there is no such section).
  std::vector<std::string> keyNames(const std::string& section) const;
  std::size_t entryCount(const std::string& section) const;
  // The entries of a section in order; empty when there is no such section.
  const std::vector<Entry>& entries(const std::string& section) const;
  // The value of the first key of that name; "" when absent.
  std::string value(const std::string& section, const std::string& key) const;
  const std::vector<Section>& sections() const { return m_sections; }

 private:
  const Section* find(const std::string& section) const;
  std::vector<Section> m_sections;
  std::unordered_map<std::string, std::size_t> m_index;  // lower-case name -> position in m_sections
};

// A table row for a line, its fields read from the line's value.
ps MakeLineRow(const std::string& name, const std::string& value);

// Case-insensitive (ASCII) equality, as the catalogue's lookups use.
bool SameTextIgnoringCase(const std::string& a, const std::string& b);

}  // namespace varonel
