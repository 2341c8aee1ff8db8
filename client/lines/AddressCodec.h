#pragma once

#include <string>
#include <string_view>

namespace varonel {

// Field 1 of a line value holds the server address scrambled in three passes. Unscrambling runs each pass as
// "swap the first two blocks of n characters, then Base64-decode" (lenient Base64, see Base64Decode), with
// n = 5, then 7, then 4. Nothing is ever refused: a malformed field yields whatever the decoding gives.
std::string UnscrambleAddress(std::string_view field);

// The exact inverse: UnscrambleAddress(ScrambleAddress(a)) == a for every byte string a. The service uses it to
// publish its line addresses.
std::string ScrambleAddress(std::string_view address);

}  // namespace varonel
