/*
 * Keeps a process table sorted by pid, a set of pids that terminate refuses, and a log of the pids
 * it removed.
 */
#include "platform/sim/SimProcesses.h"

#include <algorithm>

namespace varonel {

SimProcesses::SimProcesses(std::vector<ProcessInfo> table) {
  for (auto& p : table)
    add(std::move(p));
}

std::vector<ProcessInfo> SimProcesses::list() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_table;
}

bool SimProcesses::terminate(std::uint32_t pid) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = std::find_if(m_table.begin(), m_table.end(), [&](const ProcessInfo& p) { return p.pid == pid; });
  // Fails for an unknown pid as well as a protected one; only an actual removal is logged.
  if (it == m_table.end() || m_protected.count(pid)) return false;
  m_table.erase(it);
  m_terminated.push_back(pid);
  return true;
}

void SimProcesses::add(ProcessInfo process) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // lower_bound keeps the table sorted by pid whatever order the adds come in; a duplicate pid
  // goes before the existing one.
  auto pos = std::lower_bound(m_table.begin(), m_table.end(), process.pid,
                              [](const ProcessInfo& p, std::uint32_t id) { return p.pid < id; });
  m_table.insert(pos, std::move(process));
}

void SimProcesses::protect(std::uint32_t pid) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_protected.insert(pid);
}

std::vector<std::uint32_t> SimProcesses::terminated() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_terminated;
}

}  // namespace varonel
