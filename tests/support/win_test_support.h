// Helpers for the Windows test suites.
#pragma once

#include "common/win/unique_handle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engb::test {

// Folder of the running test executable, ending with a backslash; the other
// binaries of the build live there too.
std::wstring BinDir();

std::string Utf8(const std::wstring& wide);
std::wstring Wide(const std::string& utf8);

// Polls until predicate() holds; false when the time ran out first.
template <typename Predicate>
bool WaitUntil(Predicate predicate, DWORD timeoutMs = 20000) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  while (!predicate()) {
    if (::GetTickCount64() > deadline) return false;
    ::Sleep(20);
  }
  return true;
}

// CreateProcessW for the tests: the new process (and every process it
// starts) runs in a job that ends with this test process, so that a suite
// killed on its time-out leaves nothing behind to hold the pipes, windows or
// files the next suite needs. flags may hold CREATE_SUSPENDED; the process is
// in the job before its first instruction either way.
bool CreateTestProcess(const wchar_t* application, std::wstring& commandLine, bool inheritHandles, DWORD flags,
                       const wchar_t* workingDir, STARTUPINFOW& startup, PROCESS_INFORMATION& info);

// A child process with its standard output captured.
class Child {
 public:
  // Starts exe (a full path, or a file name in BinDir()) with the given
  // command-line arguments, in workingDir (empty: the test's own).
  Child(const std::wstring& exe, const std::wstring& arguments, const std::wstring& workingDir = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  // Waits for the end; the exit code, or nothing on time-out.
  std::optional<DWORD> Wait(DWORD timeoutMs = 60000);
  bool Running() const;
  // Everything the child wrote to standard output (after Wait).
  const std::string& output() const { return output_; }

 private:
  void Drain();
  unique_handle process_;
  unique_handle stdoutRead_;
  std::string output_;
};

// Runs a child to its end: exit code and output.
struct ChildResult {
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;
};
ChildResult RunChild(const std::wstring& exe, const std::wstring& arguments, DWORD timeoutMs = 60000);

// A fresh folder under the temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::wstring& path() const { return path_; }  // ends with a backslash
  std::wstring File(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// Removes a file or a folder with its content; true when it is gone.
bool RemoveTree(const std::wstring& path);

std::string ReadFile(const std::wstring& path);
bool WriteFile(const std::wstring& path, const std::string& content);
std::optional<std::uint64_t> FileSize(const std::wstring& path);
std::vector<std::string> Lines(const std::string& text);  // splits on CR LF or LF
// A command line split into its arguments by CommandLineToArgvW.
std::vector<std::wstring> CommandLineArguments(const std::string& commandLine);
// The messages of the log lines that carry a program tag such as "TEST > "
// or "EBG > ": what follows " - " and the tag.
std::vector<std::string> TaggedMessages(const std::vector<std::string>& lines, const std::string& tag);

// One registry value for the life of the object: what was there when it was
// made (or that there was nothing) comes back when it ends.
class ScopedRegistryValue {
 public:
  // view: 0 (the process's own view), KEY_WOW64_32KEY or KEY_WOW64_64KEY.
  ScopedRegistryValue(HKEY root, REGSAM view, const std::wstring& keyPath, const std::wstring& name);
  ~ScopedRegistryValue();
  ScopedRegistryValue(const ScopedRegistryValue&) = delete;
  ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

  // Creates the key when needed.
  void Set(DWORD type, const void* data, DWORD bytes);
  void SetText(const std::wstring& text);
  void SetDword(DWORD value);
  void SetBinary(const std::vector<BYTE>& bytes);
  void Remove();

 private:
  HKEY root_;
  REGSAM view_;
  std::wstring key_;
  std::wstring name_;
  bool had_ = false;
  DWORD type_ = 0;
  std::vector<BYTE> data_;
};

// Sets a registry value under HKLM (32-bit view) for the life of the object and
// restores what was there before (or removes it).
class ScopedHklmValue : public ScopedRegistryValue {
 public:
  ScopedHklmValue(const std::wstring& keyPath, const std::wstring& name, const std::wstring& text);
  ScopedHklmValue(const std::wstring& keyPath, const std::wstring& name, DWORD value);
};

// Values set for a test, each restored when the set ends, last first: a
// value set twice gets back what it held before the first.
class ScopedHklmValues {
 public:
  ScopedHklmValues() = default;
  ~ScopedHklmValues() { RestoreAll(); }
  ScopedHklmValues(const ScopedHklmValues&) = delete;
  ScopedHklmValues& operator=(const ScopedHklmValues&) = delete;

  template <typename Value>
  void Set(const std::wstring& keyPath, const std::wstring& name, const Value& value) {
    values_.push_back(std::make_unique<ScopedHklmValue>(keyPath, name, value));
  }
  void RestoreAll() {
    while (!values_.empty()) values_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<ScopedHklmValue>> values_;
};

// Removes HKLM\keyPath (32-bit view) with its subtree; true when it is gone.
bool DeleteHklmKey32(const std::wstring& keyPath);
// Removes one value; true when it is gone.
bool DeleteHklmValue32(const std::wstring& keyPath, const std::wstring& name);

// True when the tests run under Wine rather than Windows (for skips that name
// a difference of Wine's).
bool RunningUnderWine();

// A named event for telling a child when to go on.
unique_handle MakeEvent(const std::wstring& name);

}  // namespace engb::test
