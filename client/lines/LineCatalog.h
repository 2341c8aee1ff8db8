#pragma once

#include <string>
#include <vector>

#include "client/core/LineRow.h"

namespace varonel {

// The line catalogue: an INI text of areas (sections) and their lines (name = value). Names and values are
// trimmed, empty lines and lines beginning with ";" are ignored, section and key lookup ignores case, and the
// order of sections and of keys is the order of the text. Also the reader of the game route list.
class LineCatalog {
 public:
  struct Entry {
    std::string name;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  static LineCatalog parse(const std::string& text);

  bool empty() const { return m_sections.empty(); }
  std::vector<std::string> sectionNames() const;
  // Key names of a section in order (empty when there is no such section).
  std::vector<std::string> keyNames(const std::string& section) const;
  std::size_t entryCount(const std::string& section) const;
  // The value of the first key of that name; "" when absent.
  std::string value(const std::string& section, const std::string& key) const;
  const std::vector<Section>& sections() const { return m_sections; }

 private:
  const Section* find(const std::string& section) const;
  std::vector<Section> m_sections;
};

// A table row for a line, its fields read from the line's value.
ps MakeLineRow(const std::string& name, const std::string& value);

// Case-insensitive (ASCII) equality, as the catalogue's lookups use.
bool SameTextIgnoringCase(const std::string& a, const std::string& b);

}  // namespace varonel
