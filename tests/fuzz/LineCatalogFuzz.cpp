// The line catalogue and the rows of its lines, as the login and the refresh load them.
#include "client/api/CodePage.h"
#include "client/lines/LineCatalog.h"
#include "client/lines/SplitFields.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varonel;
  static const CodePage gbk("GBK");
  const std::string text = gbk.decode(fuzz::bytes(data, size));
  const LineCatalog catalog = LineCatalog::Parse(text);
  for (const auto& section : catalog.sections()) {
    // every section is found by its name, in any letter case, with all of its entries
    FUZZ_CHECK(catalog.entryCount(section.name) == section.entries.size());
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
      const auto& [name, value] = section.entries[i];
      // a key's value is that of its first entry (looked at for the first entries only: the search is linear)
      if (i < 64) {
        std::size_t first = 0;
        while (!SameTextIgnoringCase(section.entries[first].first, name))
          ++first;
        FUZZ_CHECK(catalog.value(section.name, name) == section.entries[first].second);
      }
      if (value.empty()) continue;
      const ps row = MakeLineRow(name, value);
      FUZZ_CHECK(row.name == name);
    }
  }
  FUZZ_CHECK(catalog.sectionNames().size() == catalog.sections().size());
  FUZZ_CHECK(SplitFields(text, ",").size() == kSplitFieldCount);
  return 0;
}
