#include "outside/support/journal.h"

#include "common/win/append_file.h"
#include "common/win/module_path.h"

#include <shlobj.h>

#include <ctime>

namespace standin {
namespace {

std::string Utf8(const wchar_t* text) {
  std::string utf8;
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n > 1) {
    utf8.assign(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(n - 1));
  }
  return utf8;
}

}  // namespace

JournalEntry::JournalEntry(const char* operation) : writer_(buffer_) {
  writer_.StartObject();
  Add("time", static_cast<long long>(std::time(nullptr)));
  Add("pid", static_cast<long long>(::GetCurrentProcessId()));
  Add("op", operation);
}

JournalEntry& JournalEntry::Add(const char* key, const char* text) {
  writer_.Key(key);
  if (text == nullptr) {
    writer_.Null();
  } else {
    writer_.String(text);
  }
  return *this;
}

JournalEntry& JournalEntry::Add(const char* key, const wchar_t* text) {
  if (text == nullptr) return Add(key, static_cast<const char*>(nullptr));
  return Add(key, Utf8(text).c_str());
}

JournalEntry& JournalEntry::Add(const char* key, const std::vector<std::wstring>& texts) {
  writer_.Key(key);
  writer_.StartArray();
  for (const auto& text : texts) writer_.String(Utf8(text.c_str()).c_str());
  writer_.EndArray();
  return *this;
}

JournalEntry& JournalEntry::Add(const char* key, long long number) {
  writer_.Key(key);
  writer_.Int64(number);
  return *this;
}

JournalEntry& JournalEntry::AddBool(const char* key, bool flag) {
  writer_.Key(key);
  writer_.Bool(flag);
  return *this;
}

bool JournalEntry::AppendTo(const std::wstring& path) {
  if (path == kJournalOff) return true;
  writer_.EndObject();
  std::string line(buffer_.GetString(), buffer_.GetSize());
  line += "\n";
  const std::wstring folder = engb::FolderOf(path);
  if (!folder.empty()) ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return engb::AppendToFile(path, line);
}

}  // namespace standin
