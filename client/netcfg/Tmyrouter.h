#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace varonel {

// One route to install or remove; dotted-decimal texts. An empty destionation marks an empty slot.
struct Tmyrouter {
  std::string destionation;
  std::string mask;
  std::string gateway;
};

// A route table of a fixed number of slots that is never resized.
class Tmyrouters {
 public:
  static constexpr std::size_t kSlots = 20000;

  Tmyrouters() : m_slots(kSlots) {}
  std::size_t size() const { return m_slots.size(); }
  Tmyrouter& operator[](std::size_t i) { return m_slots[i]; }
  const Tmyrouter& operator[](std::size_t i) const { return m_slots[i]; }
  // Empties every slot's destination, as an operation that fills the table does first.
  void clear() {
    for (auto& s : m_slots)
      s.destionation.clear();
  }
  std::size_t filledCount() const {
    std::size_t n = 0;
    for (const auto& s : m_slots)
      n += s.destionation.empty() ? 0 : 1;
    return n;
  }

 private:
  std::vector<Tmyrouter> m_slots;
};

}  // namespace varonel
