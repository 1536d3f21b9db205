// HttpRequest: one GET or POST at a time on a CInetHttp, with the whole
// response read, gzip content encoding undone (through the gzip library) and
// an error text kept.
//
// The caller constructs it, opens the connection with
// Connection().OpenConnection(base URL), issues Get/Post calls with paths,
// and finally calls Connection().Close() and destroys it. Another thread can
// stop a running exchange only through the caller's abort flag, which is
// checked before the request, after it is sent and between chunks.
#pragma once

#include "common/core/decode_buffer.h"
#include "common/core/response_buffer.h"
#include "common/http/inet_http.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>

class HttpRequest {
 public:
  // abortFlag (may be null) belongs to the caller and must outlive the object.
  explicit HttpRequest(const std::atomic<bool>* abortFlag = nullptr) : abortFlag_(abortFlag) {}
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  CInetHttp& Connection() { return http_; }
  void SetAbortFlag(const std::atomic<bool>* abortFlag) { abortFlag_ = abortFlag; }

  // S_OK with the response available, or E_FAIL with the error text set.
  HRESULT Get(const char* path);
  HRESULT Post(const char* path, const char* body, std::size_t length);

  // The response after S_OK (decoded when it was gzip-encoded), NUL-terminated.
  const char* Response() const { return response_ != nullptr ? response_ : ""; }
  std::size_t ResponseLength() const { return responseLength_; }
  // The error text after E_FAIL; empty when there is none.
  const std::string& Error() const { return error_; }
  // The caller's abort flag is set.
  bool Aborted() const { return abortFlag_ != nullptr && abortFlag_->load(); }

 private:
  HRESULT Send(const char* verb, const char* path, const char* body, std::size_t length);
  bool ReadResponse();

  CInetHttp http_;
  engb::http::ResponseBuffer raw_;
  engb::http::DecodeBuffer decoded_;
  std::string error_;
  const std::atomic<bool>* abortFlag_ = nullptr;
  const char* response_ = nullptr;
  std::size_t responseLength_ = 0;
};
