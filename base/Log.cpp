#include "base/Log.h"

namespace varonel {

Log& DefaultLog() {
  static NullLog log;
  return log;
}

}  // namespace varonel
