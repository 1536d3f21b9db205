// A throw-away installation of the product inside the test's Wine prefix:
// the named binaries copied from the build (names may include subfolders,
// "resources\\en-US\\Uitext.dll.mui") into a folder below the 32-bit
// Program Files folder (the install record's "PP" points there), and the
// data folder (logs, journals) redirected into a temporary folder.
#pragma once

#include "tests/support/win_test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace engb::test {

// The product's own libraries that the programs link at load time.
inline const std::vector<std::wstring> kLoadTimeLibraries = {L"Corekit.dll", L"Passgate.dll", L"Rulestore.dll",
                                                             L"Gzipkit.dll", L"Restartkit.dll"};

class StagedInstall {
 public:
  StagedInstall(const std::wstring& name, const std::vector<std::wstring>& binaries);
  ~StagedInstall();
  StagedInstall(const StagedInstall&) = delete;
  StagedInstall& operator=(const StagedInstall&) = delete;

  const std::wstring& dir() const { return dir_; }  // ends with a backslash
  std::wstring Path(const std::wstring& file) const { return dir_ + file; }
  std::wstring dataDir() const { return data_.path(); }
  // The log in the data folder, following a DataFolder set later.
  std::wstring LogPath() const { return dataFolder_ + L"Logs\\Tolvane.log"; }
  std::wstring Journal(const std::wstring& library) const;  // "passgate", "rept"

  // Log lines written so far, and the journal's lines.
  std::vector<std::string> LogLines() const;
  std::vector<std::string> JournalLines(const std::wstring& library) const;

  // Sets a value under the product key for the life of the installation.
  void Set(const std::wstring& name, DWORD value);
  void Set(const std::wstring& name, const std::wstring& value);

 private:
  std::wstring dir_;
  std::vector<std::wstring> files_;
  std::vector<std::wstring> folders_;
  TempDir data_;
  std::wstring dataFolder_;
  ScopedHklmValues values_;
};

}  // namespace engb::test
