#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <random>

namespace varonel {

// The source of every random choice of the client (entry names, order numbers, captcha).
class Random {
 public:
  virtual ~Random() = default;
  // A value in [0, bound); 0 when bound <= 0.
  virtual int next(int bound) = 0;
};

// Seeded from the system's entropy, or from a fixed seed for reproducible runs.
class StdRandom : public Random {
 public:
  StdRandom() : m_engine(std::random_device{}()) {}
  explicit StdRandom(std::uint32_t seed) : m_engine(seed) {}
  int next(int bound) override {
    if (bound <= 0) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::uniform_int_distribution<int>(0, bound - 1)(m_engine);
  }

 private:
  std::mutex m_mutex;
  std::mt19937 m_engine;
};

// Tests: hands out the scripted values (each reduced modulo the bound), then zeros.
class ScriptedRandom : public Random {
 public:
  void push(int value) { m_values.push_back(value); }
  int next(int bound) override {
    if (bound <= 0) return 0;
    int v = 0;
    if (!m_values.empty()) {
      v = m_values.front();
      m_values.pop_front();
    }
    return ((v % bound) + bound) % bound;
  }

 private:
  std::deque<int> m_values;
};

}  // namespace varonel
