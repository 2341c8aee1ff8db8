#pragma once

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

// A thread per task; the destructor waits for the tasks still running.
class ThreadTaskRunner : public TaskRunner {
 public:
  ~ThreadTaskRunner() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      threads.swap(m_threads);
    }
    for (auto& t : threads)
      t.join();
  }
  void run(std::function<void()> work) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threads.emplace_back(std::move(work));
  }

 private:
  std::mutex m_mutex;
  std::vector<std::thread> m_threads;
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
