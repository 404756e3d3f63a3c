// A host unloads the plug-in's module while an update check runs on its worker thread: the
// module's unloading waits for the check, stopping a transfer that has no answer yet, and nothing
// of the module runs after it is gone. Each case runs in a child process, so that a crash is a
// failure of the case.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/ChildProcess.h"

namespace
{

// Exit codes of the child besides 0.
enum EChildFailure
{
  kNoServer = 2,
  kNoModule = 3,
  kNoRequest = 4,
  kStillLoaded = 5,
  kSlowUnload = 6
};

// serverCloses: the server drops the connection 300 ms after the unload begins; otherwise it
// holds it, never answering, until the unload has returned.
[[noreturn]] void UnloadDuringCheck(bool serverCloses)
{
  alarm(60); // a hung unload ends the child
  setenv("no_proxy", "127.0.0.1", 1);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    _exit(kNoServer);
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  std::atomic<bool> accepted{false}, unloading{false}, unloaded{false};
  std::thread server([&] {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0)
      return;
    const int c = ::accept(fd, nullptr, nullptr);
    accepted = true;
    while (!(serverCloses ? unloading.load() : unloaded.load()))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (serverCloses)
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(c);
  });

  void* module = dlopen(K3_UPDATE_CHECK_MODULE, RTLD_NOW | RTLD_LOCAL);
  auto start = module ? reinterpret_cast<void (*)(const char*)>(dlsym(module, "K3StartUpdateCheck")) : nullptr;
  if (!start)
    _exit(kNoModule);
  start(base.c_str());
  for (int i = 0; i < 1000 && !accepted; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!accepted)
    _exit(kNoRequest);

  unloading = true;
  const auto t0 = std::chrono::steady_clock::now();
  dlclose(module);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const bool stillLoaded = dlopen(K3_UPDATE_CHECK_MODULE, RTLD_NOW | RTLD_NOLOAD) != nullptr;
  unloaded = true;
  server.join();
  // The connection is gone: a transfer still running would now return into the module.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (stillLoaded)
    _exit(kStillLoaded);
  _exit(seconds < 10.0 ? 0 : kSlowUnload);
}

} // namespace

TEST(UpdateCheckUnload, UnloadingTheModuleWaitsForItsRunningCheck)
{
  struct Case
  {
    const char* name;
    bool serverCloses;
  };
  const Case cases[] = {
    {"the server drops the connection during the unload", true},
    {"the server never answers (the unload stops the transfer)", false},
  };
  for (const Case& c : cases)
  {
    k3test::ExpectChildSucceeds(c.name,
                                "2 no server, 3 no module, 4 no request, 5 module still loaded, "
                                "6 unload took 10 s or more",
                                [&c] { UnloadDuringCheck(c.serverCloses); });
  }
}
