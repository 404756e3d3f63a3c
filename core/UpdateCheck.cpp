#include "core/UpdateCheck.h"

#include <mutex>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>
#include <dlfcn.h>

#include "platform/iplug/ModuleThreads.h"

#ifndef K3_UPDATE_SERVICE_URL
#define K3_UPDATE_SERVICE_URL ""
#endif

namespace k3update
{

bool gAutoUpdateCheckDone = false;
bool gUpdateAvailable = false;

namespace
{

// libcurl is loaded when the first check runs, not with the plug-in: it and the TLS libraries
// behind it add several MB of resident memory to every host that loads the plug-in, and most
// sessions never check. Its global set-up is not thread-safe and must run once per process; the
// library stays loaded and set up while the module is loaded, so a host with several instances
// never races on it.
struct SCurlApi
{
  CURLcode (*globalInit)(long) = nullptr;
  CURL* (*easyInit)() = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
};

// Running transfers stop at their next progress call once the module goes (libcurl calls it about
// once a second while it waits): its unloading waits for the checks' threads.
int StopTransferProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  return iplug::ModuleUnloading() ? 1 : 0;
}

template <class F> bool Resolve(void* lib, const char* name, F& f)
{
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

// The loaded and set-up library, or null when it cannot be had.
const SCurlApi* Curl()
{
  static std::once_flag once;
  static SCurlApi api;
  static bool ok = false;
  std::call_once(once, [] {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib)
      return;
    ok = Resolve(lib, "curl_global_init", api.globalInit) && Resolve(lib, "curl_easy_init", api.easyInit) &&
         Resolve(lib, "curl_easy_setopt", api.easySetopt) && Resolve(lib, "curl_easy_perform", api.easyPerform) &&
         Resolve(lib, "curl_easy_cleanup", api.easyCleanup) && api.globalInit(CURL_GLOBAL_ALL) == CURLE_OK;
  });
  return ok ? &api : nullptr;
}

// Reads one decimal number as "%d" does (leading blanks, optional sign); false when none.
bool ReadInt(const char*& p, long long& out)
{
  while (*p && std::isspace(static_cast<unsigned char>(*p)))
    ++p;
  const char* q = p;
  bool neg = false;
  if (*q == '+' || *q == '-')
    neg = (*q++ == '-');
  if (!std::isdigit(static_cast<unsigned char>(*q)))
    return false;
  long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*q)))
  {
    if (v < 100000000000LL)
      v = v * 10 + (*q - '0');
    ++q;
  }
  out = neg ? -v : v;
  p = q;
  return true;
}

// "%d.%d.%d": the number of fields read (0 to 3).
int ScanVersion(const char* text, long long v[3])
{
  const char* p = text;
  for (int i = 0; i < 3; ++i)
  {
    if (i > 0)
    {
      if (*p != '.')
        return i;
      ++p;
    }
    if (!ReadInt(p, v[i]))
      return i;
  }
  return 3;
}

} // namespace

const char* ServiceBaseAddress() { return K3_UPDATE_SERVICE_URL; }

const char* StatusText(int status)
{
  switch (status)
  {
  case kUpdateServiceNotAvailable: return "Service not available";
  case kUpdateProductNotFound: return "Product not found";
  case kUpdateUpToDate: return "Plugin is up to date";
  case kUpdateAvailable: return "Plugin update is available";
  case kUpdateOlderAvailable: return "Older plugin version available";
  default: return "Unknown";
  }
}

void GetUpdateProductName(const char* name, std::string& out) { out = name ? name : ""; }

bool FormatCheckAddress(const char* base, const char* productName, std::string& out)
{
  out.clear();
  if (!base || !*base)
    return false;
  std::string address = base;
  address += "/versioncheck?productname=";
  if (productName)
  {
    // The product name is ours, but keep the query well-formed whatever it holds.
    static const char* hex = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(productName); *p; ++p)
    {
      if (std::isalnum(*p) || *p == '-' || *p == '_' || *p == '.' || *p == '~')
        address += static_cast<char>(*p);
      else
      {
        address += '%';
        address += hex[*p >> 4];
        address += hex[*p & 15];
      }
    }
  }
  if (address.size() > kMaxAddressLength)
    return false;
  out = address;
  return true;
}

EUpdateCheckStatus CompareVersionReply(const std::string& reply, const char* currentVersion)
{
  long long a[3] = {0, 0, 0};
  if (ScanVersion(reply.c_str(), a) < 3)
    return kUpdateProductNotFound;
  long long c[3] = {0, 0, 0};
  ScanVersion(currentVersion ? currentVersion : "", c);
  const long long latest = (a[0] * 100 + a[1]) * 100 + a[2];
  const long long running = (c[0] * 100 + c[1]) * 100 + c[2];
  if (latest == running)
    return kUpdateUpToDate;
  return latest > running ? kUpdateAvailable : kUpdateOlderAvailable;
}

size_t CurlWriteToString(void* data, size_t size, size_t count, void* reply)
{
  auto* out = static_cast<std::string*>(reply);
  if (!out || (size != 0 && count > kMaxReplyBytes / size))
    return 0;
  const size_t n = size * count;
  if (out->size() + n > kMaxReplyBytes)
    return 0; // a short count makes libcurl abort the transfer
  out->append(static_cast<const char*>(data), n);
  return n;
}

EUpdateCheckStatus FetchLatestVersion(const char* currentVersion, const char* address)
{
  if (!address || !*address)
    return kUpdateServiceNotAvailable;
  const SCurlApi* api = Curl();
  if (!api)
    return kUpdateInitFailed;
  CURL* curl = api->easyInit();
  if (!curl)
    return kUpdateInitFailed;
  auto curl_easy_setopt = api->easySetopt;

  std::string reply;
  curl_easy_setopt(curl, CURLOPT_URL, address);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlWriteToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, static_cast<long>(kMaxReplyBytes));
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &StopTransferProgress);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode rc = api->easyPerform(curl);
  api->easyCleanup(curl);
  if (rc != CURLE_OK)
    return kUpdateServiceNotAvailable;
  return CompareVersionReply(reply, currentVersion);
}

EUpdateCheckStatus CheckVersionAt(const char* base, const char* productName, const char* currentVersion)
{
  std::string address;
  if (!FormatCheckAddress(base, productName, address))
    return kUpdateServiceNotAvailable;
  return FetchLatestVersion(currentVersion, address.c_str());
}

bool RunAutoUpdateCheck(bool autoCheckOn, const char* base)
{
  if (!autoCheckOn || gAutoUpdateCheckDone)
    return false;
  gAutoUpdateCheckDone = true; // set first: a failed check is not retried in this process
  std::string product;
  GetUpdateProductName("Kelvane3", product);
  gUpdateAvailable = CheckVersionAt(base, product.c_str(), kRunningVersion) == kUpdateAvailable;
  return true;
}

bool RunManualUpdateCheck(const char* base, std::string& message)
{
  std::string product;
  GetUpdateProductName("Kelvane3", product);
  const EUpdateCheckStatus status = CheckVersionAt(base, product.c_str(), kRunningVersion);
  message = StatusText(status);
  gUpdateAvailable = status == kUpdateAvailable;
  return gUpdateAvailable;
}

std::shared_ptr<CheckJob> StartCheck(const char* base)
{
  auto job = std::make_shared<CheckJob>();
  std::string address = base ? base : "";
  // libcurl is loaded here rather than on the worker: a thread inside dlopen holds the loader's
  // lock, which the module's unloading holds while it waits for the thread.
  if (!address.empty())
    Curl();
  // The worker runs this module's code (libcurl calls back into it too) for as long as a transfer
  // lasts: it is one of the module's threads.
  iplug::ModuleThreads().Start(iplug::CModuleThreads::Ended(job, &job->mDone), [job, address = std::move(address)]() {
    std::string product;
    GetUpdateProductName("Kelvane3", product);
    job->mStatus = CheckVersionAt(address.c_str(), product.c_str(), kRunningVersion);
    job->mDone.store(true, std::memory_order_release);
  });
  return job;
}

} // namespace k3update
