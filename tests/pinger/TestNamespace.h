#pragma once

#include <functional>
#include <string>

namespace varonel {

// A network namespace of the test's own, with only lo up; deleted again by the destructor. Needs root.
class TestNamespace {
 public:
  TestNamespace();
  ~TestNamespace();
  TestNamespace(const TestNamespace&) = delete;
  TestNamespace& operator=(const TestNamespace&) = delete;

  bool ok() const { return m_ok; }
  const std::string& name() const { return m_name; }
  // Sets a network sysctl inside the namespace (never on the machine).
  bool sysctl(const std::string& key, const std::string& value) const;
  // Runs fn on a thread that has entered the namespace; sockets it opens and names it resolves belong there.
  void run(const std::function<void()>& fn) const;

 private:
  std::string m_name;
  bool m_ok = false;
};

}  // namespace varonel
