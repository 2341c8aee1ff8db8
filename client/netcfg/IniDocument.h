#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varonel {

// An INI text: "[name]" opens a section, "name=value" lines inside a section are entries. Names and values are
// trimmed; empty lines and lines beginning with ";" are ignored; section and key lookups ignore case. Sections and
// keys keep the order of the text.
class IniDocument {
 public:
  using Entry = std::pair<std::string, std::string>;
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  IniDocument() = default;
  static IniDocument Parse(std::string_view text);

  std::vector<std::string> sectionNames() const;
  std::vector<std::string> keyNames(const std::string& section) const;
  // The entries of a section in order; empty when the section is absent.
  const std::vector<Entry>& entries(const std::string& section) const;
  // The value of the first matching key; empty when the section or key is absent.
  std::string value(const std::string& section, const std::string& key) const;

 private:
  const Section* find(const std::string& section) const;
  std::vector<Section> m_sections;
};

}  // namespace varonel
