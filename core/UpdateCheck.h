#pragma once
// Version check against the maker's version service: a blocking libcurl GET that the plug-in runs on
// a worker thread, handing the answer to the idle work.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

enum EUpdateCheckStatus
{
  kUpdateInitFailed = -1,
  kUpdateServiceNotAvailable = 0,
  kUpdateProductNotFound = 1,
  kUpdateUpToDate = 3,
  kUpdateAvailable = 4,
  kUpdateOlderAvailable = 5
};

namespace k3update
{

// The running version, as the plug-in reports it.
inline constexpr const char* kRunningVersion = "3.5.4";
// Caption of the manual check's message box.
inline constexpr const char* kCheckCaption = "Check for update";

// Limits of one request: connecting, the whole transfer, the size of the reply.
inline constexpr long kConnectTimeoutSeconds = 25;
inline constexpr long kTransferTimeoutSeconds = 40;
inline constexpr size_t kMaxReplyBytes = 16 * 1024;
inline constexpr size_t kMaxAddressLength = 1024;

// Process-wide flags shared by every instance; main thread only.
extern bool gAutoUpdateCheckDone;
extern bool gUpdateAvailable;

// The base address of the version service configured at build time; empty disables the check.
const char* ServiceBaseAddress();

// The message-box text of a status ("Unknown" for anything without a text).
const char* StatusText(int status);

// The product name the service knows the plug-in by.
void GetUpdateProductName(const char* name, std::string& out);

// base + "/versioncheck?productname=" + product; false (and empty out) when the base is empty
// or the address would be longer than kMaxAddressLength.
bool FormatCheckAddress(const char* base, const char* productName, std::string& out);

// Compares a reply ("a.b.c" at its start) with the running version.
EUpdateCheckStatus CompareVersionReply(const std::string& reply, const char* currentVersion);

// libcurl write callback: appends to the std::string at reply, refusing replies above the cap.
size_t CurlWriteToString(void* data, size_t size, size_t count, void* reply);

// One GET of address; an empty address makes no request and gives kUpdateServiceNotAvailable.
EUpdateCheckStatus FetchLatestVersion(const char* currentVersion, const char* address);

// The whole check with an explicit service base address (tests pass a local one).
EUpdateCheckStatus CheckVersionAt(const char* base, const char* productName, const char* currentVersion);

// The idle work's automatic check: once per process, only while the switch is on.
// Returns true when a request was made.
bool RunAutoUpdateCheck(bool autoCheckOn, const char* base);

// The manual check: sets gUpdateAvailable and gives the message-box text; true when an update exists.
bool RunManualUpdateCheck(const char* base, std::string& message);

// One check running on its own thread. The thread keeps the job alive; an owner that no longer
// wants the answer just drops its reference.
struct CheckJob
{
  std::atomic<bool> mDone{false};
  EUpdateCheckStatus mStatus = kUpdateServiceNotAvailable;
};

// Starts CheckVersionAt for the plug-in's product on a detached worker thread.
std::shared_ptr<CheckJob> StartCheck(const char* base);

} // namespace k3update
