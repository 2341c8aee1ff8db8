#pragma once

#include "platform/linux/LinuxShell.h"

namespace varonel {

// The shell of the updater: the client it starts at the end runs on its own, in a session of its own, with its
// standard input, output and error on /dev/null, so that neither a closing terminal nor a script reading the updater's
// output waits for it. Anything else opens as on the linux shell.
class ClientShell : public LinuxShell {
 public:
  bool open(const std::string& target) override;
};

}  // namespace varonel
