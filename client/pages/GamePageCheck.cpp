#include "client/pages/GamePageCheck.h"

namespace varonel {

bool GamePageCheck::DocumentComplete(bool topLevel) {
  if (!m_completedOnce) {
    m_completedOnce = true;
    return false;
  }
  return topLevel;
}

void GamePageCheck::vrcheckRead(const std::optional<std::string>& value) {
  if (value) m_value = *value;
}

}  // namespace varonel
