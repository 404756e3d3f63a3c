// Update check against a tiny HTTP server on loopback run by the test itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/UpdateCheck.h"
#include "state/support/StateTestSupport.h"

namespace
{

// Answers every connection with one canned HTTP response until stopped; counts requests.
class LoopbackServer
{
public:
  explicit LoopbackServer(std::string response, std::chrono::milliseconds delay = {})
    : mResponse(std::move(response)), mDelay(delay)
  {
    mFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(mFd, 4);
    socklen_t len = sizeof(addr);
    ::getsockname(mFd, reinterpret_cast<sockaddr*>(&addr), &len);
    mPort = ntohs(addr.sin_port);
    mThread = std::thread([this] { Serve(); });
  }

  // Serve sees mStop within one 50 ms poll, but a connection already accepted is finished first.
  // That can include up to about 2 s of reading plus the reply delay. The socket is closed only
  // after the join, so Serve never polls a closed descriptor.
  ~LoopbackServer()
  {
    mStop = true;
    mThread.join();
    ::close(mFd);
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(mPort); }
  int Requests() const { return mRequests; }
  const std::string& LastRequest() const { return mLastRequest; }

private:
  void Serve()
  {
    while (!mStop)
    {
      pollfd p{mFd, POLLIN, 0};
      // The 50 ms timeout keeps the loop rechecking mStop instead of blocking in accept.
      if (::poll(&p, 1, 50) <= 0)
        continue;
      const int c = ::accept(mFd, nullptr, nullptr);
      if (c < 0)
        continue;
      std::string request;
      char buf[1024];
      // Reading stops at the blank line that ends the headers, after at most 40 polls of 50 ms
      // each; a request body is never read. The reply is the same whatever was read.
      for (int i = 0; i < 40 && request.find("\r\n\r\n") == std::string::npos; ++i)
      {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 50) <= 0)
          continue;
        const ssize_t n = ::recv(c, buf, sizeof(buf), 0);
        if (n <= 0)
          break;
        request.append(buf, static_cast<size_t>(n));
      }
      mLastRequest = request;
      // The request is counted before the delay, so a slow reply already shows in Requests while
      // the client is still waiting.
      ++mRequests;
      // A zero delay returns at once. MSG_NOSIGNAL on the send that follows turns a peer that has
      // already hung up into an error return, rather than a SIGPIPE that would end the test
      // process.
      std::this_thread::sleep_for(mDelay);
      ::send(c, mResponse.data(), mResponse.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  std::string mResponse;
  std::chrono::milliseconds mDelay;
  int mFd = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  // This is atomic because the server thread increments it while the test thread reads it.
  std::atomic<int> mRequests{0};
  std::string mLastRequest;
  std::thread mThread;
};

std::string Reply(const std::string& body, const char* status = "200 OK")
{
  // Content-Length is the body's byte count, so Reply("3.6.0") announces 5. Connection: close
  // tells the client that the server closes after one reply.
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

TEST(UpdateCheck, RepliesGiveTheirStatusAndText)
{
  struct Case
  {
    const char* body;
    const char* text;
  };
  // Each case compares the reply body against the running version 3.5.4.
  const Case cases[] = {
    {"3.5.4", "Plugin is up to date"},
    {"3.5.4\n", "Plugin is up to date"},
    {"3.5.4-beta", "Plugin is up to date"},
    {"  3.5.4", "Plugin is up to date"},
    {"3.4.104", "Plugin is up to date"}, // parts above 99 overlap in the numbering
    {"3.5.5", "Plugin update is available"},
    {"3.6.0", "Plugin update is available"},
    {"4.0.0", "Plugin update is available"},
    {"3.5.3", "Older plugin version available"},
    {"3.5", "Product not found"},
    {"v3.5.4", "Product not found"},
    {"", "Product not found"},
  };
  for (const Case& c : cases)
  {
    // Each case gets a fresh server, so Requests() equal to 1 means exactly one request for this
    // check.
    LoopbackServer server(Reply(c.body));
    const int status = k3update::CheckVersionAt(server.Base().c_str(), "Kelvane3", "3.5.4");
    EXPECT_STREQ(k3update::StatusText(status), c.text) << "reply '" << c.body << "'";
    EXPECT_EQ(server.Requests(), 1);
    // The trailing space pins the end of the request target, so nothing may follow the product
    // name before the HTTP version.
    EXPECT_NE(server.LastRequest().find("GET /versioncheck?productname=Kelvane3 "), std::string::npos)
      << server.LastRequest();
  }
}

TEST(UpdateCheck, TransferFailuresAreServiceNotAvailable)
{
  {
    // An error status counts as a failure even when its body looks like a valid version.
    LoopbackServer server(Reply("3.6.0", "404 Not Found"));
    EXPECT_EQ(k3update::CheckVersionAt(server.Base().c_str(), "Kelvane3", "3.5.4"), kUpdateServiceNotAvailable);
  }
  {
    LoopbackServer server(Reply("9.9.9", "500 Internal Server Error"));
    EXPECT_EQ(k3update::CheckVersionAt(server.Base().c_str(), "Kelvane3", "3.5.4"), kUpdateServiceNotAvailable);
  }
  {
    // A reply above the size cap is cut off.
    LoopbackServer server(Reply("3.6.0" + std::string(k3update::kMaxReplyBytes + 10, ' ')));
    EXPECT_EQ(k3update::CheckVersionAt(server.Base().c_str(), "Kelvane3", "3.5.4"), kUpdateServiceNotAvailable);
  }
  {
    // A closed port on loopback.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is bound without listen and then closed. That leaves a loopback port nothing
    // accepts on, so the connection is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    ::close(fd);
    const int status = k3update::CheckVersionAt(base.c_str(), "Kelvane3", "3.5.4");
    EXPECT_EQ(status, kUpdateServiceNotAvailable);
    EXPECT_STREQ(k3update::StatusText(status), "Service not available");
  }
  // No address configured: no request at all.
  EXPECT_EQ(k3update::CheckVersionAt("", "Kelvane3", "3.5.4"), kUpdateServiceNotAvailable);
  EXPECT_EQ(k3update::FetchLatestVersion("3.5.4", ""), kUpdateServiceNotAvailable);
}

TEST(UpdateCheck, StatusTexts)
{
  EXPECT_STREQ(k3update::StatusText(kUpdateInitFailed), "Unknown");
  EXPECT_STREQ(k3update::StatusText(2), "Unknown");
  EXPECT_STREQ(k3update::StatusText(6), "Unknown");
  EXPECT_STREQ(k3update::StatusText(kUpdateProductNotFound), "Product not found");
}

TEST(UpdateCheck, AddressIsBoundedAndEmptyBaseMeansNone)
{
  std::string address;
  EXPECT_TRUE(k3update::FormatCheckAddress("https://example.invalid", "Kelvane3", address));
  EXPECT_EQ(address, "https://example.invalid/versioncheck?productname=Kelvane3");
  // A failed format leaves the output empty rather than still holding the previous address.
  EXPECT_FALSE(k3update::FormatCheckAddress("", "Kelvane3", address));
  EXPECT_TRUE(address.empty());
  // A 1100-character base is refused outright rather than cut short.
  EXPECT_FALSE(k3update::FormatCheckAddress(std::string(1100, 'a').c_str(), "Kelvane3", address));
  EXPECT_TRUE(k3update::FormatCheckAddress("http://h", "a b&c", address));
  // The product name is percent-encoded: the space becomes %20 and the ampersand %26, so it cannot
  // start a second query field.
  EXPECT_EQ(address, "http://h/versioncheck?productname=a%20b%26c");
}

TEST(UpdateCheck, AutomaticCheckRunsOncePerProcessAndOnlyWhenOn)
{
  LoopbackServer server(Reply("3.6.0"));
  // These flags are process-wide and other tests change them, so each test resets them before
  // relying on them.
  k3update::gAutoUpdateCheckDone = false;
  k3update::gUpdateAvailable = false;

  EXPECT_FALSE(k3update::RunAutoUpdateCheck(false, server.Base().c_str()));
  EXPECT_EQ(server.Requests(), 0);
  // Being switched off does not mark the check as done, so turning it on later in the same process
  // still checks.
  EXPECT_FALSE(k3update::gAutoUpdateCheckDone);

  EXPECT_TRUE(k3update::RunAutoUpdateCheck(true, server.Base().c_str()));
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_TRUE(k3update::gUpdateAvailable);

  // A second instance (or idle tick) skips it.
  EXPECT_FALSE(k3update::RunAutoUpdateCheck(true, server.Base().c_str()));
  EXPECT_EQ(server.Requests(), 1);
}

TEST(UpdateCheck, ManualCheckSetsFlagAndMessage)
{
  std::string message;
  {
    LoopbackServer server(Reply("3.6.0"));
    EXPECT_TRUE(k3update::RunManualUpdateCheck(server.Base().c_str(), message));
    EXPECT_EQ(message, "Plugin update is available");
    EXPECT_TRUE(k3update::gUpdateAvailable);
  }
  {
    // A failed check clears the flag.
    LoopbackServer server(Reply("", "503 Service Unavailable"));
    EXPECT_FALSE(k3update::RunManualUpdateCheck(server.Base().c_str(), message));
    EXPECT_EQ(message, "Service not available");
    EXPECT_FALSE(k3update::gUpdateAvailable);
  }
}

// Runs the idle work's checks until the started ones have answered; true when the requested
// check's answer arrived.
bool SettleChecks(Kelvane3& plug, const char* base = nullptr)
{
  // The loop gives up after at most 2000 rounds of 5 ms, about 10 s. It returns false as soon as
  // no check is pending, so an automatic check that ends without a requested answer stops the loop
  // at once.
  for (int i = 0; i < 2000; ++i)
  {
    if (plug.RunUpdateChecks(base))
      return true;
    if (!plug.UpdateChecksPending())
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(UpdateCheck, IdleWorkOfTwoInstances)
{
  k3test::TempDataHome home;
  LoopbackServer server(Reply("3.6.0"));
  const std::string base = server.Base();
  k3update::gAutoUpdateCheckDone = false;
  k3update::gUpdateAvailable = false;

  k3test::PlugHolder a, b;
  a->mAutoUpdateCheck = 0;
  // With the automatic check off and nothing requested, the call reports no answer and makes no
  // request.
  EXPECT_FALSE(a->RunUpdateChecks(base.c_str()));
  EXPECT_EQ(server.Requests(), 0); // switched off: no network access

  a->mAutoUpdateCheck = 1;
  // This reports false because only a requested check's answer makes RunUpdateChecks return true.
  EXPECT_FALSE(SettleChecks(*a, base.c_str()));
  // gAutoUpdateCheckDone is shared by both instances, so b finds the process's automatic check
  // already made.
  EXPECT_FALSE(SettleChecks(*b, base.c_str()));
  EXPECT_EQ(server.Requests(), 1); // only the first instance checks
  EXPECT_TRUE(k3update::gUpdateAvailable);

  b->mUpdateCheckRequest = 1;
  // The requested check reaches the server even though the automatic one already ran, and the
  // request flag is reset once it is taken.
  EXPECT_TRUE(SettleChecks(*b, base.c_str()));
  EXPECT_EQ(server.Requests(), 2);
  EXPECT_EQ(b->mUpdateCheckRequest, 0);
  EXPECT_STREQ(b->mUpdateCheckMessage.Get(), "Plugin update is available");

  // Without a configured address a requested check makes no request.
  if (*k3update::ServiceBaseAddress() != 0)
    return;
  b->mUpdateCheckRequest = 1;
  // With no base passed, the built-in address is used, and it is empty here. So the answer is
  // Service not available, no request is made, and the update flag is cleared.
  EXPECT_TRUE(SettleChecks(*b));
  EXPECT_EQ(server.Requests(), 2);
  EXPECT_STREQ(b->mUpdateCheckMessage.Get(), "Service not available");
  EXPECT_FALSE(k3update::gUpdateAvailable);
}

// The idle work runs the checks only while the editor is open; without a configured address the
// requested check answers at once without a request.
TEST(UpdateCheck, IdleWorkRunsTheChecksOnlyWithTheEditorOpen)
{
  if (*k3update::ServiceBaseAddress() != 0)
    GTEST_SKIP() << "built with a service address";
  k3test::TempDataHome home;
  k3test::PlugHolder plug;
  plug->mUpdateCheckRequest = 1;
  // mUIOpen is false, so OnIdle leaves the request in place.
  plug->OnIdle();
  EXPECT_EQ(plug->mUpdateCheckRequest, 1) << "no editor: the request waits";

  plug->mUIOpen = true;
  plug->OnIdle();
  EXPECT_EQ(plug->mUpdateCheckRequest, 0) << "taken at once; the answer comes from the worker";
  // This waits for the worker's answer before the message is read.
  SettleChecks(*plug);
  EXPECT_STREQ(plug->mUpdateCheckMessage.Get(), "Service not available");
  plug->mUIOpen = false;
}

// The host's main thread never waits for the service: a reply that takes its time arrives on a later
// tick; closing the editor meanwhile drops the answer.
TEST(UpdateCheck, SlowServiceNeverBlocksTheIdleWork)
{
  k3test::TempDataHome home;
  LoopbackServer server(Reply("3.6.0"), std::chrono::milliseconds(300));
  const std::string base = server.Base();
  // Marking the automatic check done keeps it from sending its own request, so every request
  // counted comes from mUpdateCheckRequest.
  k3update::gAutoUpdateCheckDone = true;
  k3test::PlugHolder plug;

  plug->mUpdateCheckRequest = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(plug->RunUpdateChecks(base.c_str()));
  // The server delays 300 ms, so returning in under 200 ms shows the call started the check
  // without waiting for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_TRUE(plug->UpdateChecksPending());
  EXPECT_TRUE(SettleChecks(*plug, base.c_str()));
  EXPECT_STREQ(plug->mUpdateCheckMessage.Get(), "Plugin update is available");

  // Clearing the message first shows whether a dropped answer would still be written.
  plug->mUpdateCheckMessage.Set("");
  plug->mUpdateCheckRequest = 1;
  plug->RunUpdateChecks(base.c_str());
  // Closing the editor while the second check is in flight drops it, so nothing is pending and the
  // message stays empty.
  plug->OnUIClose();
  EXPECT_FALSE(plug->UpdateChecksPending());
  EXPECT_FALSE(SettleChecks(*plug, base.c_str()));
  EXPECT_STREQ(plug->mUpdateCheckMessage.Get(), "");
  // This waits until the server has received the dropped check's request before the server is torn
  // down.
  while (server.Requests() < 2) // the dropped check still ends on its own
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
