/*
 * Builds a temporary product installation from copied binaries and registry values, and takes it
 * down again in the destructor. The constructor copies the files, remembers files and subfolders
 * for the cleanup, then points the install record and the data folder setting at the new places.
 * The log and journal readers use the data folder, not the folder of the binaries.
 */
#include "tests/support/staged_install.h"

#include "common/install_locations.h"

#include <shlobj.h>

#include <gtest/gtest.h>

namespace engb::test {

StagedInstall::StagedInstall(const std::wstring& name, const std::vector<std::wstring>& binaries) {
  wchar_t programFiles[MAX_PATH] = L"";
  ::SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILESX86, FALSE);
  const std::wstring subfolder = L"\\engb-test\\" + name + L"\\";
  dir_ = programFiles + subfolder;
  ::SHCreateDirectoryExW(nullptr, dir_.c_str(), nullptr);
  for (const auto& file : binaries) {
    const size_t slash = file.find_last_of(L'\\');
    if (slash != std::wstring::npos) {
      // For "resources\en-US\Uitext.dll.mui" this is the "resources\en-US" folder below dir_; the
      // call creates the levels in between as well.
      const std::wstring folder = dir_ + file.substr(0, slash);
      ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
      folders_.push_back(folder);
    }
    if (!::CopyFileW((BinDir() + file).c_str(), (dir_ + file).c_str(), FALSE)) {
      ADD_FAILURE() << "cannot stage " << Utf8(file) << " (error " << ::GetLastError() << ")";
    }
    // Recorded even after a failed copy; the destructor accepts a file that does not exist.
    files_.push_back(dir_ + file);
  }
  values_.Set(kInstallRecordKey, kValueProgramFilesSubfolder, subfolder);
  Set(L"DataFolder", data_.path());
}

StagedInstall::~StagedInstall() {
  values_.RestoreAll();
  // A process that just ended may hold its image a moment longer.
  for (const auto& file : files_) {
    // Tries up to 50 times, 100 ms apart, so about 5 seconds per file, and stops at once when the
    // file is gone.
    for (int attempt = 0; attempt < 50 && !::DeleteFileW(file.c_str()) &&
                          ::GetLastError() != ERROR_FILE_NOT_FOUND;
         ++attempt) {
      ::Sleep(100);
    }
  }
  // Folders of the staged files, innermost first; only empty ones go.
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
    // Walks up from the deepest folder: "resources\en-US", then "resources". The next parent is
    // dir_ without its backslash, one character shorter than dir_, which ends the loop.
    for (std::wstring path = *folder; path.size() > dir_.size(); path = path.substr(0, path.find_last_of(L'\\'))) {
      ::RemoveDirectoryW(path.c_str());
    }
  }
  ::RemoveDirectoryW(dir_.c_str());
}

std::wstring StagedInstall::Journal(const std::wstring& library) const { return data_.path() + library + L".jsonl"; }

std::vector<std::string> StagedInstall::LogLines() const { return Lines(ReadFile(LogPath())); }

std::vector<std::string> StagedInstall::JournalLines(const std::wstring& library) const {
  return Lines(ReadFile(Journal(library)));
}

void StagedInstall::Set(const std::wstring& name, DWORD value) {
  values_.Set(GetProductRegistryKey(), name, value);
}

void StagedInstall::Set(const std::wstring& name, const std::wstring& value) {
  values_.Set(GetProductRegistryKey(), name, value);
  // LogPath() builds on this copy, so a test that redirects DataFolder later reads the log from
  // the new place.
  if (name == L"DataFolder") dataFolder_ = value;
}

}  // namespace engb::test
