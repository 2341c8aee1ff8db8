#pragma once

#include <QString>

namespace varonel {

inline QString CssColor(unsigned rgb) {
  return QString("#%1").arg(rgb, 6, 16, QChar('0'));
}

}  // namespace varonel
