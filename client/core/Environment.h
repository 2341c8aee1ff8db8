#pragma once

#include <string>

namespace varonel {

class Registry;
class SystemInfo;

// True on a 64-bit operating system.
bool IsWow64(const SystemInfo& sys);

// The embedded browser's version: the registry value "svcVersion", else "Version", under the machine key
// "Software\Microsoft\Internet Explorer" (where an administrator or a test can pin it), else what the front reports.
std::string IeVersion(const Registry& reg, const SystemInfo& sys);

// The digits before the first "." of a version text; 0 when there are none.
int MajorVersion(const std::string& version);

// Writes the browser-emulation value named after the client's program file name (see the table in the .cpp);
// returns the value written, or 0 when nothing was written.
unsigned SetBrowserEmulation(Registry& reg, const SystemInfo& sys);

// The operating system's product name followed by " (64)" or " (32)".
std::string OsProductName(const SystemInfo& sys);

}  // namespace varonel
