// Sends this process's log lines to a file of its own for one test and
// reads them back.
#pragma once

#include "common/logging.h"
#include "tests/support/win_test_support.h"

#include <string>
#include <vector>

namespace engb::test {

class LogCapture {
 public:
  LogCapture() : path_(dir_.File(L"test.log")) { SetLogFilePath(path_.c_str()); }

  const std::wstring& path() const { return path_; }

  std::vector<std::string> Lines() const { return engb::test::Lines(ReadFile(path_)); }

  // The message texts (what follows the program tag) of the lines that
  // contain text.
  std::vector<std::string> Messages(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : Lines()) {
      const std::size_t tag = line.find(kLogProgramTag);
      if (tag == std::string::npos) continue;
      std::string message = line.substr(tag + std::char_traits<char>::length(kLogProgramTag));
      if (message.find(text) != std::string::npos) found.push_back(message);
    }
    return found;
  }

 private:
  TempDir dir_;
  std::wstring path_;
};

}  // namespace engb::test
