#pragma once

#include <string>

#include "client/core/ClientContext.h"

namespace varonel {

// MD5 digest (RFC 1321) of the UTF-8 bytes of text, as 32 lowercase hexadecimal digits.
std::string Md5Hex(const std::string& text);

// Runs the derivation chain for the trimmed user name u and trimmed password p and returns every value.
CheckCodes ComputeCheckCodes(const std::string& u, const std::string& p);

// Stores the codes of a login attempt in the context, replacing those of any earlier attempt.
inline void DeriveCheckCodes(ClientContext& ctx, const std::string& u, const std::string& p) {
  ctx.codes = ComputeCheckCodes(u, p);
}

// The fixed code of the domain check, and the fixed user and code of the update description.
inline constexpr const char* kDomainCheckCode = "415297";
inline constexpr const char* kUpdateCheckText = "aa";

}  // namespace varonel
