#pragma once

#include <string>

#include "client/core/ClientContext.h"

namespace varonel {

// The rules and messages the registration and password windows share.

// Only the ASCII letters A-Z, a-z and the digits 0-9 (true for "").
bool IsLettersAndDigits(const std::string& text);
// At least six characters once the surrounding blanks are gone.
bool HasSixCharacters(const std::string& password);

std::string UserNameEmptyMessage(const ClientContext& ctx);
std::string UserNameRuleMessage(const ClientContext& ctx);
std::string ConfirmEmptyMessage(const ClientContext& ctx);
std::string PasswordsDifferMessage(const ClientContext& ctx);

}  // namespace varonel
