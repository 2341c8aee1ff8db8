#pragma once

#include "client/lines/LineCatalog.h"

namespace varonel {

// The game route list is an INI text like the line catalogue, read by the same reader.
using IniDocument = LineCatalog;

}  // namespace varonel
