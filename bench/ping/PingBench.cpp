// Sends echoes to a loopback address through one LinuxPinger, keeping a fixed number in flight, and prints the
// wall time. Usage: bench_ping [count=1000] [inFlight=40] [target=127.0.0.1]. The target must be a dotted
// address in 127.0.0.0/8.

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/LinuxPinger.h"

using namespace varonel;

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  int window = argc > 2 ? std::atoi(argv[2]) : 40;
  std::string target = argc > 3 ? argv[3] : "127.0.0.1";
  in_addr address{};
  if (::inet_pton(AF_INET, target.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
    std::fprintf(stderr, "bench_ping: only loopback targets (127.0.0.0/8)\n");
    return 2;
  }
  LinuxPinger pinger;
  if (pinger.socketKind() == IcmpSocketKind::Auto) {
    std::fprintf(stderr, "bench_ping: no ICMP socket: %s\n", pinger.socketError().c_str());
    return 1;
  }

  std::mutex mutex;
  std::condition_variable changed;
  int sent = 0, finished = 0, replied = 0;
  std::int64_t totalUs = 0, maxUs = 0;
  EchoCallback onResult;
  auto sendNext = [&] {  // called with the lock not held
    pinger.echoAsync(target, 56, 64, 4000, onResult);
  };
  onResult = [&](const EchoResult& r) {
    bool more = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++finished;
      if (r.replied) {
        ++replied;
        totalUs += r.timeUs;
        maxUs = std::max(maxUs, r.timeUs);
      }
      if (sent < count) {
        ++sent;
        more = true;
      }
      changed.notify_all();
    }
    if (more) sendNext();
  };

  auto start = std::chrono::steady_clock::now();
  int first;
  {
    std::lock_guard<std::mutex> lock(mutex);
    first = std::min(window, count);
    sent = first;
  }
  for (int i = 0; i < first; ++i)
    sendNext();
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return finished == count; });
  }
  double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("socket: %s\n", IcmpSocketKindName(pinger.socketKind()));
  std::printf("echoes: %d to %s, %d in flight\n", count, target.c_str(), window);
  std::printf("replied: %d\n", replied);
  std::printf("wall: %.1f ms\n", wallMs);
  std::printf("reply time: mean %.1f us, max %lld us\n", replied ? double(totalUs) / replied : 0.0,
              static_cast<long long>(maxUs));
  return replied == count ? 0 : 1;
}
