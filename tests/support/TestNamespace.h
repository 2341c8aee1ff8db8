#pragma once

#include <functional>
#include <string>

namespace varonel::test {

bool IsRoot();
// Standard output of a shell command.
std::string Capture(const std::string& command);
// Runs a shell command with its output dropped; true when it exited with 0.
bool Quiet(const std::string& command);

// Runs body in a forked child and returns the text body returned. The child ends with _exit, so nothing of the
// test's own state is torn down twice; a child that dies returns what it wrote so far and "killed by signal N".
// The child may not use test assertions: it reports through its text.
std::string InChild(const std::function<std::string()>& body);
// InChild in a mount namespace of the child's own, with every mount private: what body mounts vanishes with it.
std::string InPrivateMounts(const std::function<std::string()>& body);

// A network namespace of the test's own, deleted when the object goes, whatever happened. Needs root.
//   Loopback: only lo, up.
//   Lan: lo up and a veth pair, "LAN" veth0 at 192.168.77.10/24 (its peer veth1 up, without an address) with the
//        default route via the fake gateway 192.168.77.1.
class TestNamespace {
 public:
  enum class Shape { Loopback, Lan };
  static constexpr const char* kOriginalLanRoutes =
      "default via 192.168.77.1 dev veth0\n"
      "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n";

  explicit TestNamespace(Shape shape = Shape::Lan);
  ~TestNamespace();
  TestNamespace(const TestNamespace&) = delete;
  TestNamespace& operator=(const TestNamespace&) = delete;

  bool ok() const { return m_ok; }
  const std::string& name() const { return m_name; }

  // `ip ARGS` inside; true when it succeeded.
  bool ip(const std::string& args) const;
  // Sets a network sysctl inside (never on the machine).
  bool sysctl(const std::string& key, const std::string& value) const;
  // A persistent TUN interface tun0 carrying the client address, point-to-point to the server's end.
  bool addTunnel(const std::string& client = "10.8.0.2", const std::string& server = "10.8.0.1") const;
  // `ip -4 route show` inside, one route per line, trailing blanks removed.
  std::string routes() const;
  // routes() without the origin the kernel records: a default route that was taken away and put back comes back as
  // one that was added ("proto static").
  std::string routesAsFound() const;
  // The interfaces inside, one name a line.
  std::string links() const;
  // The first line of `ip route get ADDRESS` inside, without the trailing blanks ("192.0.2.77 via 192.168.77.1
  // dev veth0 src 192.168.77.10 uid 0").
  std::string routeGet(const std::string& address) const;

  // InChild, in this namespace.
  std::string inside(const std::function<std::string()>& body) const;
  // Runs fn on a thread that entered this namespace: sockets it opens and names it resolves belong here.
  void run(const std::function<void()>& fn) const;

 private:
  std::string m_name;
  bool m_ok = false;
};

}  // namespace varonel::test
