#pragma once

#include <mutex>
#include <set>
#include <vector>

#include "platform/Processes.h"

namespace varonel {

// A table of processes for tests and the sim platform. terminate() removes a process and records its id;
// protected processes refuse to end.
class SimProcesses : public Processes {
 public:
  SimProcesses() = default;
  explicit SimProcesses(std::vector<ProcessInfo> table);

  std::vector<ProcessInfo> list() const override;
  bool terminate(std::uint32_t pid) override;

  void add(ProcessInfo process);
  void protect(std::uint32_t pid);
  // Ids ended so far, in order.
  std::vector<std::uint32_t> terminated() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<ProcessInfo> m_table;
  std::set<std::uint32_t> m_protected;
  std::vector<std::uint32_t> m_terminated;
};

}  // namespace varonel
