#pragma once

#include <string>
#include <vector>

namespace varonel {

// Replaces every occurrence of placeholder in the template by domain, case-sensitively.
std::string BuildUrl(const std::string& urlTemplate, const std::string& placeholder, const std::string& domain);

// Percent-encodes the UTF-8 bytes of a value; letters, digits and "-._~" stay as they are.
std::string PercentEncode(const std::string& value);
// The inverse ("+" reads as a blank); malformed escapes are kept as they stand.
std::string PercentDecode(const std::string& value);

// The body of a form POST: in each field line the part after the first "=" is percent-encoded (lines without "="
// are sent unchanged); a single line is sent alone and trimmed, several are joined with "&".
std::string BuildFormBody(const std::vector<std::string>& fieldLines);

}  // namespace varonel
