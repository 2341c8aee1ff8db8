#include "client/purchase/QrCode.h"

#include <qrencode.h>

namespace varonel {

std::optional<QrMatrix> EncodeQr(const std::string& text) {
  if (text.empty()) return std::nullopt;
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return std::nullopt;
  QrMatrix m;
  const int inner = code->width;
  m.size = inner + 2 * kQrQuietZone;
  m.dark.assign(static_cast<std::size_t>(m.size) * static_cast<std::size_t>(m.size), 0);
  for (int y = 0; y < inner; ++y) {
    for (int x = 0; x < inner; ++x) {
      const bool on = (code->data[y * inner + x] & 1) != 0;
      m.dark[static_cast<std::size_t>((y + kQrQuietZone) * m.size + x + kQrQuietZone)] = on ? 1 : 0;
    }
  }
  QRcode_free(code);
  return m;
}

std::string HalfBlockText(const QrMatrix& qr) {
  std::string out;
  for (int y = 0; y < qr.size; y += 2) {
    for (int x = 0; x < qr.size; ++x) {
      const bool top = !qr.at(x, y);
      const bool bottom = y + 1 < qr.size && !qr.at(x, y + 1);
      out += top && bottom ? "█" : top ? "▀" : bottom ? "▄" : " ";
    }
    out += '\n';
  }
  return out;
}

}  // namespace varonel
