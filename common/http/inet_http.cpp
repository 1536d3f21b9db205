// CURLOPT_PUT is deprecated in favour of CURLOPT_UPLOAD, but a PUT sets both.
#define CURL_DISABLE_DEPRECATION

#include "common/http/inet_http.h"

#include "common/core/http_text.h"
#include "common/http/connection_proxy.h"
#include "common/http/curl_global.h"
#include "common/http/multi_wait.h"
#include "common/http/ssl_options.h"
#include "common/logging.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

using namespace engb;
using namespace engb::http;

namespace {

// Length of one wait round, not a limit on connecting: WaitForConnect starts another round after a
// time-out.
constexpr unsigned long kConnectWaitMs = 4000;
constexpr DWORD kIdleSleepMs = 100;

std::atomic<void (*)()> g_requestAllocationHook{nullptr};

}  // namespace

// The wake-up socket is made by the first connection or request: an object
// that never connects (a command that is not sent) costs no socket.
CInetHttp::CInetHttp() = default;

// Close must run before the members go: they are destroyed in reverse order, which would free
// headerList_ while easy_ still points at it.
CInetHttp::~CInetHttp() { Close(); }

void CInetHttp::EnsureWakeUpSocket() {
  // Close drops this socket, so a reopened object makes a new one here. If none can be made,
  // WaitOnMulti waits on libcurl's sockets alone.
  if (!wakeUp_) wakeUp_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

void CInetHttp::RecordStepFailure(const char* step, CURLcode code) {
  m_szError = StepFailureText(step, code);
  errorCode_ = code;
  LogMessage("%s", m_szError.c_str());
}

bool CInetHttp::CreateEasyHandle() {
  // An existing handle keeps the options it was made with; a changed ignoreUnknownCA_ counts only
  // after Close.
  if (easy_) return true;
  if (!EnsureCurlGlobalInit()) return false;
  easy_.reset(curl_easy_init());
  if (!easy_) return false;

  CURL* curl = easy_.get();
  const char* failedStep = nullptr;
  CURLcode result = curl_easy_setopt(curl, CURLOPT_URL, baseUrl_.c_str());
  if (result != CURLE_OK) {
    failedStep = kStepUrl;
  } else {
    result = SetInstallationSslOptions(curl, ignoreUnknownCA_);
    if (result != CURLE_OK) failedStep = kStepSslOptions;
  }
  if (failedStep == nullptr) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CInetHttp::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CInetHttp::OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // CONNECT_ONLY makes libcurl stop once the connection is up; SendRequest switches it off
    // before the first real request.
    if ((result = curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L)) != CURLE_OK) {
      failedStep = kStepFollowLocation;
    } else if ((result = curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L)) != CURLE_OK) {
      failedStep = kStepConnectOnly;
    }
  }
  // The handle must not survive a failed step: the check at the top would accept it next time
  // without its remaining options.
  if (failedStep != nullptr) {
    Close();
    RecordStepFailure(failedStep, result);
    return false;
  }

  if (IConnectionProxy* proxy = GetConnectionProxy()) proxy->ApplyProxy(curl);
  return true;
}

bool CInetHttp::OpenConnection(const char* url) try {
  // Close leaves abort_ set, and WaitForConnect would then give up in its first round.
  abort_ = false;
  EnsureWakeUpSocket();
  baseUrl_ = url != nullptr ? url : "";
  if (!CreateEasyHandle()) return false;
  // A failed attempt ends in Close, so a multi handle found here belongs to a connection that is
  // already open.
  if (multi_) return true;

  multi_.reset(curl_multi_init());
  if (!multi_) return false;
  curl_multi_add_handle(multi_.get(), easy_.get());

  CURLcode result = WaitForConnect();
  if (result == CURLE_OK) return true;
  // libcurl restarts a finished transfer only when its handle is removed and added again.
  curl_multi_remove_handle(multi_.get(), easy_.get());
  curl_multi_add_handle(multi_.get(), easy_.get());
  result = WaitForConnect();
  if (result == CURLE_OK) return true;

  m_szError = curl_easy_strerror(result);
  errorCode_ = result;
  LogMessage(kConnectFailedFormat, kStepWaitForConnect, static_cast<int>(result), m_szError.c_str());
  // Nothing is connected: later requests fail as "Not Connected" instead of
  // silently trying again.
  Close();
  return false;
} catch (const std::exception&) {
  Close();
  return false;
}

// Drives the connect-only transfer until libcurl reports its result. In the first round libcurl
// has no socket yet, so Wait sleeps 100 ms and returns 0, and the curl_multi_perform after it
// starts the connect. Time-outs keep the loop going; a failed wait, a libcurl error or abort_ ends
// it.
CURLcode CInetHttp::WaitForConnect() {
  while (Wait(kConnectWaitMs) >= 0) {
    const CURLMcode performed = curl_multi_perform(multi_.get(), &running_);
    if (abort_) break;
    if (running_ == 0) {
      if (performed != CURLM_OK) break;
      int left = 0;
      const CURLMsg* message = curl_multi_info_read(multi_.get(), &left);
      return message != nullptr ? message->data.result : CURLE_COULDNT_CONNECT;
    }
  }
  return CURLE_COULDNT_CONNECT;
}

// Returns 1 when a socket is ready, 0 when nothing happened and -1 on failure. A wait of 2500 ms
// becomes 2000, and 900 becomes 0, which only polls. After 0 the callers still run
// curl_multi_perform, so that libcurl can act on its own timers.
int CInetHttp::Wait(unsigned long milliseconds) {
  // Each round waits whole seconds; the remainder is dropped.
  CURLMcode fdset = CURLM_OK;
  switch (WaitOnMulti(multi_.get(), wakeUp_.get(), milliseconds / 1000 * 1000, &fdset)) {
    case MultiWait::FdsetFailed:
      std::fprintf(stderr, kFdsetFailedFormat, static_cast<int>(fdset));
      return -1;
    case MultiWait::Failed: return -1;
    case MultiWait::NoSocket:
    case MultiWait::TimedOut: return 0;
    case MultiWait::Ready: break;
  }
  return 1;
}

bool CInetHttp::SendRequest(const char* verb, const char* path, const char* body, std::size_t length) try {
  if (auto hook = g_requestAllocationHook.load(std::memory_order_relaxed)) hook();
  headerList_.reset();
  curl_slist* list = nullptr;
  for (const std::string& line : RequestHeaderLines()) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (longer == nullptr) break;
    list = longer;
  }
  // libcurl does not copy the header list, so it stays in a member for as long as the transfer may
  // use it.
  headerList_.reset(list);

  abort_ = false;
  EnsureWakeUpSocket();
  // After Close or a failed OpenConnection both handles are null, and the request fails here
  // instead of reconnecting.
  if (!multi_ || !easy_) return false;

  CURL* curl = easy_.get();
  // The handle has to leave the multi handle before its options change, and adding it again below
  // is what starts the new transfer.
  curl_multi_remove_handle(multi_.get(), curl);
  running_ = 0;

  // Clears what the previous request left. Unread bytes would otherwise come out as the start of
  // this response, and an old Content-Encoding could have a plain body decoded as gzip.
  m_szError.clear();
  errorCode_ = 0;
  headers_.Reset();
  received_.Clear();
  uploadBody_.clear();
  uploadSent_ = 0;
  // Options stay on an easy handle between requests, so they go back to neutral before the verb
  // sets its own. Without this, a GET after a DELETE would still be sent as DELETE. A verb that
  // matches no branch below goes out as GET for the same reason.
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 0L);
  curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
  curl_easy_setopt(curl, CURLOPT_POST, 0L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(curl, CURLOPT_PUT, 0L);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);

  const std::string_view method = verb != nullptr ? verb : "";
  if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes; otherwise the body
    // would end at its first NUL.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body != nullptr ? length : 0));
    // Without post fields libcurl would read a body through the read
    // callback; an empty copy sends the empty body instead.
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body != nullptr ? body : "");
  } else if (method == "PUT") {
    // libcurl fetches a PUT body through OnUploadRead after this method has returned, so the
    // caller's bytes are copied.
    if (body != nullptr && length > 0) uploadBody_.assign(body, body + length);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &CInetHttp::OnUploadRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, this);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &CInetHttp::OnUploadSeek);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_PUT, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(uploadBody_.size()));
  } else if (method == "DELETE") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
  } else if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  }

  const std::string url = baseUrl_ + (path != nullptr ? path : "");
  // The two parts are joined as they are, with no slash added; libcurl copies the string, so a
  // local is enough.
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList_.get());

  if (curl_multi_add_handle(multi_.get(), curl) != CURLM_OK) return false;
  // This first step may already bring in data, before a caller's buffer is lent; ReadChunk
  // therefore looks in received_ before it waits.
  return curl_multi_perform(multi_.get(), &running_) == CURLM_OK;
} catch (const std::exception&) {
  return false;
}

void CInetHttp::SetRequestAllocationHook(void (*hook)()) { g_requestAllocationHook.store(hook); }

int CInetHttp::ReadChunk(char* buffer, std::size_t* delivered) {
  *delivered = 0;
  received_.ReturnBuffer();
  if (!received_.Empty()) {
    *delivered = received_.TakeFront(buffer, kChunkSize);
  } else {
    if (!multi_) return -1;
    const int ready = Wait(waitMs_);
    if (ready < 0) return -1;
    // When libcurl has no socket, WaitOnMulti has already slept 100 ms, so such a round takes
    // about 200 ms.
    if (ready == 0) ::Sleep(kIdleSleepMs);

    // The caller's buffer is lent for this one call, so that OnData can fill it directly. It is
    // taken back before any return, because a later callback must not write to memory the caller
    // may have released.
    received_.LendBuffer(buffer, kChunkSize);
    const CURLMcode performed = curl_multi_perform(multi_.get(), &running_);
    *delivered = received_.Delivered();
    received_.ReturnBuffer();
    if (performed != CURLM_OK) return -1;
    if (running_ == 0) {
      int left = 0;
      const CURLMsg* message = curl_multi_info_read(multi_.get(), &left);
      if (message == nullptr) return -1;
      if (message->data.result != CURLE_OK) {
        errorCode_ = message->data.result;
        m_szError = curl_easy_strerror(message->data.result);
        return -1;
      }
    }
  }
  if (abort_) return -1;
  // Queued bytes count as more to come even when the transfer is over: 2500 of them go out as
  // 1024, 1024 and 452, with results 1, 1 and 0.
  return running_ > 0 || !received_.Empty() ? 1 : 0;
}

void CInetHttp::Close() {
  abort_ = true;
  wakeUp_.reset();
  // libcurl wants the easy handle taken out before either handle is cleaned up. A second Close,
  // such as the destructor's, finds both null and skips this.
  if (multi_ && easy_) curl_multi_remove_handle(multi_.get(), easy_.get());
  multi_.reset();
  easy_.reset();
  received_.Clear();
}

// The callbacks run inside libcurl's C code: nothing may be thrown through
// it. Taking fewer bytes than offered makes libcurl end the transfer.
size_t CInetHttp::OnHeader(char* line, size_t size, size_t count, void* self) try {
  const size_t length = size * count;
  // The line has no terminating NUL, so its length goes with it.
  static_cast<CInetHttp*>(self)->headers_.OnHeaderLine(std::string_view(line, length));
  return length;
} catch (const std::exception&) {
  return 0;
}

size_t CInetHttp::OnData(char* data, size_t size, size_t count, void* self) try {
  return static_cast<CInetHttp*>(self)->received_.Receive(data, size * count);
} catch (const std::exception&) {
  return 0;
}

// Hands libcurl the next part of the PUT body. With 100 bytes left and 16384 wanted it returns
// 100, then 0, which tells libcurl that the body is complete.
size_t CInetHttp::OnUploadRead(char* buffer, size_t size, size_t count, void* self) {
  auto* http = static_cast<CInetHttp*>(self);
  const size_t wanted = size * count;
  const size_t left = http->uploadBody_.size() - http->uploadSent_;
  const size_t copied = std::min(wanted, left);
  if (copied > 0) std::memcpy(buffer, http->uploadBody_.data() + http->uploadSent_, copied);
  http->uploadSent_ += copied;
  return copied;
}

int CInetHttp::OnUploadSeek(void* self, curl_off_t offset, int origin) {
  auto* http = static_cast<CInetHttp*>(self);
  // Lets libcurl rewind when it must send the body again. An offset equal to the size is allowed
  // and leaves nothing to send; a larger one would make the subtraction in OnUploadRead wrap
  // around.
  if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > http->uploadBody_.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  http->uploadSent_ = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}
