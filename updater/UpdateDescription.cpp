#include "updater/UpdateDescription.h"

#include "client/api/Json.h"

namespace varonel {
namespace {

std::string member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

bool ReadUpdateDescription(const std::string& body, UpdateDescription& d) {
  const auto object = ReadJsonObject(body);
  if (!object) return false;
  if (!object->has("id")) return true;
  const nlohmann::json& raw = object->raw();
  const auto data = raw.find("data");
  if (data == raw.end() || !data->is_array()) return true;
  d.files.clear();
  for (const auto& f : *data)
    d.files.push_back(UpdateFileEntry{member(f, "filename"), member(f, "fileurl")});
  JsonMemberReader r(*object);
  r.optional("updateset", d.updateset);
  if (d.updateset == "1") {
    const auto notes = raw.find("data2");
    if (notes == raw.end() || !notes->is_array()) return true;
    d.notes.clear();
    bool first = true;
    for (const auto& n : *notes) {
      const std::string info = member(n, "info");
      if (first) {
        d.notes = info;
      } else if (!info.empty()) {
        d.notes += "\r\n\r\n" + info;
      }
      first = false;
    }
  }
  r.optional("netversion", d.netversion);
  r.optional("mainfile", d.mainfile);
  r.optional("forceupdate", d.forceupdate);
  return true;
}

}  // namespace varonel
