// A TCP listener on the loopback addresses that never accepts: connections
// complete in its backlog, deliver their request and never get an answer,
// like a peer that hangs.
#pragma once

#include "common/win/unique_handle.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace engb::test {

class SilentListener {
 public:
  explicit SilentListener(int port) {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    v4_ = Listen(AF_INET, port);
    v6_ = Listen(AF_INET6, port);
  }
  ~SilentListener() {
    Close();
    if (started_) ::WSACleanup();
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  bool listening() const { return static_cast<bool>(v4_); }
  // Ends every connection it holds.
  void Close() {
    v4_.reset();
    v6_.reset();
  }

 private:
  static unique_socket Listen(int family, int port) {
    unique_socket s(::socket(family, SOCK_STREAM, IPPROTO_TCP));
    if (!s) return s;
    sockaddr_storage address{};
    int length = 0;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<u_short>(port));
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof(sockaddr_in);
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<u_short>(port));
      v6->sin6_addr = in6addr_loopback;
      length = sizeof(sockaddr_in6);
    }
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s.get(), 8) != 0) s.reset();
    return s;
  }

  bool started_ = false;
  unique_socket v4_;
  unique_socket v6_;
};

}  // namespace engb::test
