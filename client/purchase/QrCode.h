#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varonel {

// A QR code as a square of modules, the quiet zone included.
struct QrMatrix {
  int size = 0;                    // modules on a side; 0: no code
  std::vector<std::uint8_t> dark;  // size * size, row by row, 1 for a dark module
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)] != 0; }
};

inline constexpr int kQrQuietZone = 4;

// The text (UTF-8) as a QR code with the encoder's automatic choice of modes and a quiet zone of four modules;
// nullopt when the text is empty or too long for a QR code.
std::optional<QrMatrix> EncodeQr(const std::string& text);

// The code for a terminal: two rows of modules a line, drawn with the half blocks "▀", "▄", "█" and blanks. The
// light modules are the drawn ones, so that the code reads right on the usual light-on-dark terminal.
std::string HalfBlockText(const QrMatrix& qr);

}  // namespace varonel
