// Installs and removes 20000 game routes through the client's route operations inside a network namespace of its
// own, against `ip -batch` adding and deleting the same routes in the same namespace, and prints both times.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "client/netcfg/RouteOperations.h"
#include "platform/linux/LinuxIpHelper.h"
#include "platform/netd/NetdBackends.h"
#include "platform/netd/NetdConnection.h"
#include "platform/sim/SimResolver.h"

namespace {

using namespace varonel;
using Clock = std::chrono::steady_clock;

constexpr int kRoutes = 20000;
constexpr int kRounds = 3;

bool Sh(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::string Prefix(int i) {
  return "100." + std::to_string(64 + i / 256) + "." + std::to_string(i % 256) + ".0";
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

int CountRoutes() {
  FILE* p = ::popen("ip -4 route show | wc -l", "r");
  int n = -1;
  if (p) {
    if (std::fscanf(p, "%d", &n) != 1) n = -1;
    ::pclose(p);
  }
  return n;
}

// Runs inside the namespace.
int Bench(const std::string& folder) {
  std::string text = "[routeinfo]\n";
  for (int i = 0; i < kRoutes; ++i)
    text += std::to_string(i) + "=" + Prefix(i) + "|255.255.255.0\n";
  const IniDocument list = IniDocument::Parse(text);
  {
    std::ofstream add(folder + "/add"), del(folder + "/del");
    for (int i = 0; i < kRoutes; ++i) {
      add << "route add " << Prefix(i) << "/24 dev tun0 proto static scope link\n";
      del << "route del " << Prefix(i) << "/24 dev tun0\n";
    }
  }
  const int base = CountRoutes();
  double bestClientAdd = 1e9, bestClientDel = 1e9, bestIpAdd = 1e9, bestIpDel = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    LinuxIpHelper ip;
    SimResolver resolver;
    RouteTables tables;
    NetworkJournal journal(folder + "/journal");
    RouteOperations ops(ip, resolver, tables, &journal);

    auto t0 = Clock::now();
    const bool installed = ops.InstallGameRoutes(&list, "10.8.0.2");
    auto t1 = Clock::now();
    const int withClient = CountRoutes();
    auto t2 = Clock::now();
    ops.RemoveGameRoutes();
    auto t3 = Clock::now();
    const int afterClient = CountRoutes();

    auto t4 = Clock::now();
    const bool added = Sh("ip -batch " + folder + "/add");
    auto t5 = Clock::now();
    const int withIp = CountRoutes();
    auto t6 = Clock::now();
    const bool deleted = Sh("ip -batch " + folder + "/del");
    auto t7 = Clock::now();
    const int afterIp = CountRoutes();

    if (!installed || !added || !deleted || withClient != base + kRoutes || withIp != base + kRoutes ||
        afterClient != base || afterIp != base) {
      std::printf("round %d went wrong: client %d/%d routes, ip -batch %d/%d routes (base %d)\n", round + 1, withClient,
                  afterClient, withIp, afterIp, base);
      return 1;
    }
    bestClientAdd = std::min(bestClientAdd, Seconds(t0, t1));
    bestClientDel = std::min(bestClientDel, Seconds(t2, t3));
    bestIpAdd = std::min(bestIpAdd, Seconds(t4, t5));
    bestIpDel = std::min(bestIpDel, Seconds(t6, t7));
  }
  // The same routes through the network helper, as a desktop user's client makes them: the rows go over the
  // helper's socket as lists of a few thousand (routes.add, routes.delete), each list journalled by the helper in one
  // synced write before its routes are made, and the forward table comes back as one list.
  double bestNetdAdd = 1e9, bestNetdDel = 1e9;
  const std::string socket = folder + "/netd.sock";
  const pid_t helper = ::fork();
  if (helper == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);  // the helper's log is not what is measured
    ::execl(NETD_PROGRAM, NETD_PROGRAM, "--socket", socket.c_str(), "--group", "0", "--state",
            (folder + "/netd").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int round = 0; round < kRounds; ++round) {
    auto connection = std::make_shared<NetdConnection>(socket);
    NetdIpHelper ip(connection);
    SimResolver resolver;
    RouteTables tables;
    RouteOperations ops(ip, resolver, tables, nullptr);
    auto t0 = Clock::now();
    const bool installed = ops.InstallGameRoutes(&list, "10.8.0.2");
    auto t1 = Clock::now();
    const int with = CountRoutes();
    auto t2 = Clock::now();
    ops.RemoveGameRoutes();
    auto t3 = Clock::now();
    const int after = CountRoutes();
    if (!installed || with != base + kRoutes || after != base) {
      std::printf("round %d through the helper went wrong: %d/%d routes (base %d) %s\n", round + 1, with, after, base,
                  connection->problem().c_str());
      ::kill(helper, SIGTERM);
      return 1;
    }
    bestNetdAdd = std::min(bestNetdAdd, Seconds(t0, t1));
    bestNetdDel = std::min(bestNetdDel, Seconds(t2, t3));
  }
  // A client killed while its routes are up: the helper undoes them as soon as the connection is gone.
  double undo = -1;
  int ready[2];
  if (::pipe(ready) == 0) {
    std::fflush(stdout);
    const pid_t client = ::fork();
    if (client == 0) {
      ::close(ready[0]);
      auto connection = std::make_shared<NetdConnection>(socket);
      NetdIpHelper ip(connection);
      SimResolver resolver;
      RouteTables tables;
      RouteOperations ops(ip, resolver, tables, nullptr);
      const char up = ops.InstallGameRoutes(&list, "10.8.0.2") ? '1' : '0';
      if (::write(ready[1], &up, 1) != 1) ::_exit(1);
      while (true)
        ::pause();
    }
    ::close(ready[1]);
    char up = 0;
    const bool installed = ::read(ready[0], &up, 1) == 1 && up == '1' && CountRoutes() == base + kRoutes;
    ::close(ready[0]);
    const auto killed = Clock::now();
    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    int left = CountRoutes();
    while (installed && left != base && Seconds(killed, Clock::now()) < 60)
      left = CountRoutes();
    if (installed && left == base) undo = Seconds(killed, Clock::now());
  }
  ::kill(helper, SIGTERM);
  ::waitpid(helper, nullptr, 0);
  if (undo < 0) {
    std::printf("the routes of a client killed while they were up were not undone\n");
    return 1;
  }

  const double client = bestClientAdd + bestClientDel, ipBatch = bestIpAdd + bestIpDel;
  const double netd = bestNetdAdd + bestNetdDel;
  std::printf("%d game routes, best of %d rounds\n", kRoutes, kRounds);
  std::printf("client route operations: install %.3f s, remove %.3f s, total %.3f s\n", bestClientAdd, bestClientDel,
              client);
  std::printf("ip -batch:               add     %.3f s, delete %.3f s, total %.3f s\n", bestIpAdd, bestIpDel, ipBatch);
  std::printf("through dravik-netd:     install %.3f s, remove %.3f s, total %.3f s\n", bestNetdAdd, bestNetdDel, netd);
  std::printf("undone by dravik-netd after the client was killed: %.3f s (from the kill until the table is back)\n",
              undo);
  std::printf("ratio client / ip -batch: %.2f (target 1.50 or less)\n", client / ipBatch);
  std::printf("ratio through dravik-netd / ip -batch: %.2f (target 1.50 or less)\n", netd / ipBatch);
  return 0;
}

}  // namespace

int main() {
  if (::geteuid() != 0) {
    std::printf("routes_bench: skipped, it needs root to create a network namespace\n");
    return 0;
  }
  const std::string ns = "varonel-bench-" + std::to_string(::getpid());
  std::string tmpl = (std::filesystem::temp_directory_path() / "varonel-bench-XXXXXX").string();
  const std::string folder = ::mkdtemp(tmpl.data());
  int result = 1;
  const std::string in = "ip -n " + ns + " ";
  if (Sh("ip netns add " + ns) && Sh(in + "link set lo up") && Sh(in + "link add veth0 type veth peer name veth1") &&
      Sh(in + "addr add 192.168.77.10/24 dev veth0") && Sh(in + "link set veth0 up") && Sh(in + "link set veth1 up") &&
      Sh(in + "route add default via 192.168.77.1 dev veth0") && Sh(in + "tuntap add dev tun0 mode tun") &&
      Sh(in + "addr add 10.8.0.2/32 peer 10.8.0.1 dev tun0") && Sh(in + "link set tun0 up")) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(1);
      const int code = Bench(folder);
      std::fflush(stdout);
      ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  } else {
    std::printf("routes_bench: the namespace could not be set up\n");
  }
  Sh("ip netns del " + ns + " 2>/dev/null");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return result;
}
