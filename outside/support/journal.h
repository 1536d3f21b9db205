// The call journal of a stand-in library: one JSON object per line,
//   {"time":<seconds since 1970>,"pid":<process id>,"op":"<operation>",...}
// appended to a file that several processes may write at once (each line is
// one append). A journal path of "off" switches the journal off: entries are
// dropped, and the calls answer as they would with the journal on.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

namespace standin {

inline constexpr wchar_t kJournalOff[] = L"off";

class JournalEntry {
 public:
  explicit JournalEntry(const char* operation);
  rapidjson::Writer<rapidjson::StringBuffer>& writer() { return writer_; }
  JournalEntry& Add(const char* key, const char* text);
  JournalEntry& Add(const char* key, const wchar_t* text);  // written as UTF-8
  JournalEntry& Add(const char* key, const std::vector<std::wstring>& texts);  // an array of UTF-8 texts
  JournalEntry& Add(const char* key, long long number);
  JournalEntry& AddBool(const char* key, bool flag);
  // Closes the object and appends it as one line to the journal at path;
  // true without writing when path is kJournalOff.
  bool AppendTo(const std::wstring& path);

 private:
  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

}  // namespace standin
