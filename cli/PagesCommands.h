#pragma once

#include <ostream>

#include "cli/ClientSession.h"

namespace varonel {

// Every page the client would open for the logged-in account, one "name<TAB>url" line each: the main window's
// banner and game page (after its show sequence), the page windows, the account site, the left buttons the service
// gave, and the game selection's two pages. A page whose address cannot be built yet is printed with an empty url.
void PrintPages(ClientSession& session, std::ostream& out);

}  // namespace varonel
