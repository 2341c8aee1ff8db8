#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace varonel {

// Runs blocking work off the UI thread. The work hands its result back with EventLoop::post.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void run(std::function<void()> work) = 0;
};

// A thread per task; the destructor waits for the tasks still running. A finished task's thread is joined and
// dropped when the next task starts, so a long run keeps only the threads that are still working.
class ThreadTaskRunner : public TaskRunner {
 public:
  ~ThreadTaskRunner() override {
    std::vector<Worker> workers;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      workers.swap(m_workers);
    }
    for (auto& w : workers)
      w.thread.join();
  }
  void run(std::function<void()> work) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    reapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back(Worker{std::thread([work = std::move(work), finished] {
                                 work();
                                 finished->store(true);
                               }),
                               finished});
  }
  // Threads kept: those still running, and finished ones not yet joined.
  std::size_t threadCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workers.size();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void reapFinished() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
      if (it->finished->load()) {
        it->thread.join();
        it = m_workers.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex m_mutex;
  std::vector<Worker> m_workers;
};

// Runs the task at once on the caller's thread: deterministic tests.
class InlineTaskRunner : public TaskRunner {
 public:
  void run(std::function<void()> work) override { work(); }
};

// A one-shot worker: a start while the previous run is still going is ignored. The worker may be destroyed while
// a run is in progress; the run finishes on its own.
class OneShotWorker {
 public:
  explicit OneShotWorker(TaskRunner& runner) : m_runner(runner), m_state(std::make_shared<State>()) {}
  // Returns false when ignored because a run is in progress.
  bool start(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      if (m_state->running) return false;
      m_state->running = true;
    }
    m_runner.run([state = m_state, work = std::move(work)] {
      work();
      std::lock_guard<std::mutex> lock(state->mutex);
      state->running = false;
    });
    return true;
  }
  bool running() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running;
  }

 private:
  struct State {
    std::mutex mutex;
    bool running = false;
  };
  TaskRunner& m_runner;
  std::shared_ptr<State> m_state;
};

}  // namespace varonel
