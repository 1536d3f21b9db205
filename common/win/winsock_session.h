// Windows Sockets for the life of an object: WSAStartup on construction,
// the matching WSACleanup on destruction. Sessions nest, so every owner of a
// socket can hold its own.
#pragma once

#include <winsock2.h>

namespace engb {

class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (started_) ::WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

  bool started() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace engb
