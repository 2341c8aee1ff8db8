#pragma once

#include <string>
#include <vector>

namespace varonel {

struct UpdateFileEntry {
  std::string filename;  // relative to the program folder
  std::string fileurl;
};

// The update description as the updater holds it: texts stay empty until read.
struct UpdateDescription {
  std::vector<UpdateFileEntry> files;
  std::string notes;  // the release notes, joined
  std::string updateset, netversion, mainfile, forceupdate;
};

// Reads a reply in its fixed order: "id" (only its presence counts), "data" (the file list), "updateset", "data2"
// (the release notes, required when "updateset" is "1"), "netversion", "mainfile", "forceupdate". A missing required
// member ends the reading there and the members after it keep their values. The notes are the first entry's
// "info", then every later non-empty "info" after "\r\n\r\n". Returns false when the body is not a JSON object.
bool ReadUpdateDescription(const std::string& body, UpdateDescription& d);

}  // namespace varonel
