// The JSON reply readers behind the code-page decoding, as the transport hands bodies over.
#include <string_view>

#include "client/api/CodePage.h"
#include "client/api/Json.h"
#include "client/api/Replies.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varonel;
  const std::string raw = fuzz::bytes(data, size);
  static const CodePage gbk("GBK");
  const std::string body = gbk.decode(raw);

  // Decoding piece by piece gives what decoding the whole body gives, wherever the pieces are cut.
  CodePageDecoder decoder(gbk);
  std::string pieces;
  const std::size_t cut = size == 0 ? 0 : data[0] % size;
  decoder.feed(std::string_view(raw).substr(0, cut), pieces);
  decoder.feed(std::string_view(raw).substr(cut), pieces);
  decoder.finish(pieces);
  FUZZ_CHECK(pieces == body);

  ClientContext ctx;
  ReadDomainCheckReply(body, ctx);
  ReadBootstrapReply(body, ctx);
  ReadUserCheckReply(body, ctx);
  if (const auto o = ReadJsonObject(body)) {
    for (const auto& [name, value] : o->raw().items()) {
      const auto text = o->text(name);
      FUZZ_CHECK(text.has_value() == !value.is_null());
      o->integer(name);
    }
  }
  return 0;
}
