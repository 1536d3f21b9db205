// A plain TCP client of the loopback server for the tests.
#pragma once

#include "common/win/unique_handle.h"

#include <ws2tcpip.h>

#include <optional>
#include <string>

namespace engb::test {

class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockSession() { ::WSACleanup(); }
};

class LoopbackClient {
 public:
  explicit LoopbackClient(const char* address = "127.0.0.1", const char* port = "14107") {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* results = nullptr;
    if (::getaddrinfo(address, port, &hints, &results) != 0) return;
    socket_.reset(::socket(results->ai_family, results->ai_socktype, results->ai_protocol));
    if (socket_ && ::connect(socket_.get(), results->ai_addr, static_cast<int>(results->ai_addrlen)) != 0) {
      socket_.reset();
    }
    ::freeaddrinfo(results);
    DWORD timeout = 10000;
    if (socket_) {
      ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    }
  }

  bool connected() const { return static_cast<bool>(socket_); }
  SOCKET get() const { return socket_.get(); }

  bool Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const int n = ::send(socket_.get(), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // True when the server closed the connection (within the receive time-out).
  bool ClosedByServer() {
    char byte;
    return ::recv(socket_.get(), &byte, 1, 0) == 0;
  }

  // One response of the loopback server: its body, or nothing when none
  // arrived within timeoutMs or the connection ended.
  std::optional<std::string> ReadResponse(DWORD timeoutMs = 5000) {
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                 sizeof timeoutMs);
    char buffer[4096];
    for (;;) {
      const size_t blank = pending_.find("\r\n\r\n");
      if (blank != std::string::npos) {
        const size_t at = pending_.find("Content-Length: ");
        const size_t length = at < blank ? std::stoul(pending_.substr(at + 16)) : 0;
        if (pending_.size() >= blank + 4 + length) {
          std::string body = pending_.substr(blank + 4, length);
          pending_.erase(0, blank + 4 + length);
          return body;
        }
      }
      const int got = ::recv(socket_.get(), buffer, sizeof buffer, 0);
      if (got <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<size_t>(got));
    }
  }

  // Sends one request; the header part names the loopback host.
  bool Request(const std::string& method, const std::string& path, const std::string& body) {
    return Send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:14107\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
  }

  // Reads until n bytes arrived or the connection ended.
  std::string Receive(size_t n) {
    std::string data;
    char buffer[4096];
    while (data.size() < n) {
      const int got = ::recv(socket_.get(), buffer, sizeof buffer, 0);
      if (got <= 0) break;
      data.append(buffer, static_cast<size_t>(got));
    }
    return data;
  }

 private:
  unique_socket socket_;
  std::string pending_;
};

}  // namespace engb::test
