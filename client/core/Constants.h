#pragma once

namespace varonel {

// Typed constants of the client, never changed at run time.
inline constexpr const char* kClientVersion = "2.1.12";
inline constexpr const char* kApplicationName = "dravik";
inline constexpr const char* kUpdaterFileName = "update";
inline constexpr const char* kPaymentAppKey = "4k52RRTW";
// Application title in Simplified Chinese (the caption table holds the other languages).
inline constexpr const char* kApplicationTitle = "Varonel加速器专版";

// Registry keys of the client.
inline constexpr const char* kUserKey = "Software\\varonelztclient";
inline constexpr const char* kMachineKey = "SOFTWARE\\varonelztclient";

}  // namespace varonel
