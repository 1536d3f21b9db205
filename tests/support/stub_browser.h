// Makes stubbrowser.exe the shell's handler of http and https links for the
// life of the object (the handlers there before come back afterwards), so
// that a test sees every link the program under test opened.
#pragma once

#include "tests/support/win_test_support.h"

#include <string>
#include <vector>

namespace engb::test {

class StubBrowser {
 public:
  StubBrowser();
  ~StubBrowser();
  StubBrowser(const StubBrowser&) = delete;
  StubBrowser& operator=(const StubBrowser&) = delete;

  bool installed() const { return installed_; }
  // The links opened so far, in order.
  std::vector<std::string> Links() const;
  // Waits until at least count links were opened (or the time is up) and
  // returns what was opened.
  std::vector<std::string> WaitForLinks(size_t count, DWORD timeoutMs = 10000) const;

 private:
  struct Saved {
    std::wstring key;
    bool had = false;
    std::wstring command;
  };
  TempDir dir_;
  std::wstring record_;
  std::vector<Saved> saved_;
  bool installed_ = false;
};

}  // namespace engb::test
