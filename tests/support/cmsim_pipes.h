// cmsim serving the client manager's and the web filter's pipes for a test:
// started in a child process, told what to do with its one-shot commands,
// and read back through its journal (JSON lines: "connected", "message"
// with the bytes in hex, "sent", ...).
#pragma once

#include "tests/support/win_test_support.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engb::test {

class CmsimPipes {
 public:
  // exe: cmsim of this build, or the full path of another build's cmsim.
  explicit CmsimPipes(std::wstring exe = L"cmsim.exe");
  ~CmsimPipes();  // Stop()
  CmsimPipes(const CmsimPipes&) = delete;
  CmsimPipes& operator=(const CmsimPipes&) = delete;

  // Starts "cmsim serve --pipes" with extra options and waits until its
  // pipes exist; each start journals into a fresh file. False when it did
  // not start.
  bool Start(const std::wstring& options = L"");
  void Stop();
  bool running() const { return child_ && child_->Running(); }

  // One of cmsim's one-shot commands ("send 11 --data ...", "network ...").
  ChildResult Command(const std::wstring& arguments) const;

  // The journal's entries with this op.
  std::vector<rapidjson::Document> Journal(const std::string& op) const;
  // The messages a tray sent, on one pipe ("clientmanager", "webfilter").
  std::vector<rapidjson::Document> TrayMessages(const std::string& pipe = "clientmanager") const;
  // The journal in brief, for a failure message: "op pipe id" per entry.
  std::string JournalSummary() const;
  // Waits until that many messages arrived on the pipe.
  bool WaitForTrayMessages(size_t count, const std::string& pipe = "clientmanager", DWORD timeoutMs = 20000) const;

 private:
  std::wstring exe_;
  TempDir work_;
  std::wstring journal_;
  std::unique_ptr<Child> child_;
  int runs_ = 0;
};

// The connections Pipelink's clients logged in these lines of a product log.
// cmsim journals a connection once it has greeted the client; the client
// counts only once it has read the greeting, and one that gave up waiting
// for it tries again later. A test that sends to a tray waits for both.
size_t ClientConnectionsLogged(const std::vector<std::string>& logLines);

// Bytes as lower-case hex, as the journals write them.
std::string Hex(const std::vector<std::uint8_t>& bytes);
std::string Hex(const std::string& bytes);

// The JSON lines of text whose "op" is op.
std::vector<rapidjson::Document> JsonLines(const std::string& text, const std::string& op);

}  // namespace engb::test
