#pragma once

#include <zbar.h>

#include <optional>
#include <string>
#include <vector>

#include "client/purchase/QrCode.h"

namespace varonel::test {

// Draws the modules `scale` pixels each (dark black, light white) and reads the code back with zbar.
inline std::optional<std::string> DecodeQr(const QrMatrix& qr, int scale = 4) {
  using namespace zbar;
  const int side = qr.size * scale;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x)
      pixels[static_cast<std::size_t>(y * side + x)] = qr.at(x / scale, y / scale) ? 0 : 255;
  }
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(side), static_cast<unsigned>(side));
  zbar_image_set_data(image, pixels.data(), pixels.size(), nullptr);
  std::optional<std::string> text;
  if (zbar_scan_image(scanner, image) > 0) {
    const zbar_symbol_t* symbol = zbar_image_first_symbol(image);
    if (symbol) text = std::string(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
  }
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return text;
}

}  // namespace varonel::test
