// A local HTTP server for the script downloads (cpp-httplib on threads of
// the test process, bound to 127.0.0.1), which can also play the proxy.
//
// It answers GET requests for the paths it was given (a request sent to it
// as a proxy names the whole URL as its path) and 404 for anything else, and
// keeps the target of every request it received.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engb::test {

class PacServer {
 public:
  // port 0: any free port.
  explicit PacServer(int port = 0);
  ~PacServer();
  PacServer(const PacServer&) = delete;
  PacServer& operator=(const PacServer&) = delete;

  bool listening() const;
  int port() const;
  // "http://127.0.0.1:<port><path>"
  std::string Url(const std::string& path) const;

  void Serve(const std::string& path, const std::string& body, int status = 200);
  // The body in chunks, without a length announced beforehand.
  void ServeChunked(const std::string& path, const std::string& body);
  void Redirect(const std::string& path, const std::string& location);
  // The body in pieces of 16 bytes, one every pauseMs.
  void ServeSlowly(const std::string& path, const std::string& body, int pauseMs);
  // The answer waits until Release(); WaitForHeld tells when a request for
  // path has arrived.
  void ServeHeld(const std::string& path, const std::string& body);
  bool WaitForHeld(int timeoutMs);
  void Release();

  std::vector<std::string> Targets() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engb::test
