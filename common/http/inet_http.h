// CInetHttp: one HTTP connection over libcurl's easy and multi interfaces.
//
// OpenConnection only connects (TCP, and TLS with the trust settings of
// SetCurlSslOptions for https), retrying once; each SendRequest then reuses
// the same libcurl handle for one request, and ReadChunk pulls the response
// in chunks of up to 1024 bytes through a select loop. An object is used by
// one thread at a time: open it once, send any number of requests one after
// the other, read each response to its end, then Close and destroy it.
// Failures leave a text in m_szError (ErrorText()) and libcurl's code.
//
// Each object keeps its own response state (the Content-Encoding of the last
// response and where its header block ended), so connections on different
// threads never affect each other.
#pragma once

#include "common/core/receive_queue.h"
#include "common/core/response_headers.h"
#include "common/http/curl_owners.h"
#include "common/win/unique_handle.h"
#include "common/win/winsock_session.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

class CInetHttp {
 public:
  static constexpr unsigned long kDefaultWaitMs = 4000;
  static constexpr std::size_t kChunkSize = 1024;

  CInetHttp();
  ~CInetHttp();
  CInetHttp(const CInetHttp&) = delete;
  CInetHttp& operator=(const CInetHttp&) = delete;

  // Connects to url (scheme, host and port, such as "http://localhost:14107")
  // and keeps the connection for later requests. True when connected or
  // already open. After a failure the object is closed.
  bool OpenConnection(const char* url);

  // Starts one request for the base URL followed by path. verb is "GET",
  // "POST", "PUT", "DELETE" or "HEAD" (anything else is sent as GET); body
  // and length are used by POST and PUT only. True when libcurl took it.
  bool SendRequest(const char* verb, const char* path, const char* body = nullptr, std::size_t length = 0);

  // Test seam: when set, SendRequest calls hook where it allocates the
  // request, before libcurl sees it. A test sets a hook that throws
  // std::bad_alloc to stand for a failed allocation; nothing else sets it.
  static void SetRequestAllocationHook(void (*hook)());

  // Delivers up to kChunkSize bytes of the response into buffer and their
  // count into *delivered. Returns 1 while more may come, 0 when the
  // response is complete, -1 on an error or after Close.
  int ReadChunk(char* buffer, std::size_t* delivered);

  // Ends the connection: reads fail from now on, the handles are released.
  // OpenConnection starts anew.
  void Close();

  bool IsOpen() const { return easy_ && multi_; }
  const std::string& ErrorText() const { return m_szError; }
  int ErrorCode() const { return errorCode_; }
  // The Content-Encoding value of the last response (after redirects, the
  // final one's); empty when it had none.
  const std::string& ContentEncoding() const { return headers_.ContentEncoding(); }

  // Accept any server certificate (with a warning in the log). Takes effect
  // for the next connection handle.
  void SetIgnoreUnknownCA(bool ignore) { ignoreUnknownCA_ = ignore; }
  // Time-out of each wait for data while reading, in milliseconds.
  void SetWaitTime(unsigned long milliseconds) { waitMs_ = milliseconds; }

 private:
  bool CreateEasyHandle();
  void RecordStepFailure(const char* step, CURLcode code);
  CURLcode WaitForConnect();
  int Wait(unsigned long milliseconds);
  void EnsureWakeUpSocket();

  static size_t OnHeader(char* line, size_t size, size_t count, void* self);
  static size_t OnData(char* data, size_t size, size_t count, void* self);
  static size_t OnUploadRead(char* buffer, size_t size, size_t count, void* self);
  static int OnUploadSeek(void* self, curl_off_t offset, int origin);

  engb::WinsockSession winsock_;  // before any socket
  engb::unique_curl_easy easy_;
  engb::unique_curl_multi multi_;
  unsigned long waitMs_ = kDefaultWaitMs;
  bool ignoreUnknownCA_ = false;
  std::string m_szError;
  int errorCode_ = 0;
  std::string baseUrl_;
  engb::http::ResponseHeaderState headers_;
  engb::unique_curl_slist headerList_;
  engb::http::ReceiveQueue received_;
  int running_ = 0;
  std::vector<char> uploadBody_;
  std::size_t uploadSent_ = 0;
  engb::unique_socket wakeUp_;
  std::atomic<bool> abort_{false};
};
