/*
 * Runs the simulator program as a child process for tests and reads back the journal it writes.
 * Start launches it and waits for its ready event, Command runs the same program once more with
 * other arguments, and Stop asks it to quit. The journal queries share journal_, the file of the
 * latest run, and read it anew on each call, so they can be used while the child is still writing.
 */
#include "tests/support/cmsim_pipes.h"

#include "common/core/hex_text.h"
#include "outside/pipelink/log_texts.h"

#include <algorithm>
#include <utility>

namespace engb::test {
namespace {

// Escapes nothing, so the text must not hold a quote or end in a backslash. The journal path,
// ending in .jsonl, meets both.
std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

size_t ClientConnectionsLogged(const std::vector<std::string>& logLines) {
  const std::string text = pipelink::texts::kConnected;
  // Keeps the fixed words before the first placeholder, as the rest differs from line to line.
  // Without a percent sign find gives npos and the whole text is kept.
  const std::string connected = text.substr(0, text.find('%'));
  return static_cast<size_t>(std::count_if(logLines.begin(), logLines.end(), [&](const std::string& line) {
    return line.find(connected) != std::string::npos;
  }));
}

std::string Hex(const std::vector<std::uint8_t>& bytes) { return HexFromBytes(bytes.data(), bytes.size()); }
std::string Hex(const std::string& bytes) { return HexFromBytes(bytes.data(), bytes.size()); }

std::vector<rapidjson::Document> JsonLines(const std::string& text, const std::string& op) {
  std::vector<rapidjson::Document> lines;
  for (const auto& line : Lines(text)) {
    rapidjson::Document document;
    document.Parse(line.c_str());
    // A line that does not parse, such as one half written, leaves the document null and is
    // skipped. The type is checked first because GetString may be called on strings only.
    if (document.IsObject() && document.HasMember("op") && document["op"].IsString() &&
        op == document["op"].GetString()) {
      lines.push_back(std::move(document));
    }
  }
  return lines;
}

CmsimPipes::CmsimPipes(std::wstring exe) : exe_(std::move(exe)) {}

CmsimPipes::~CmsimPipes() { Stop(); }

bool CmsimPipes::Start(const std::wstring& options) {
  // Process id, object address and run count keep the name apart from those of other processes,
  // objects and runs. runs_ grows here, so with 0 before, the event ends in -0 and the journal is
  // cmsim-1.jsonl.
  const std::wstring ready = L"engb-cmsim-ready-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(reinterpret_cast<std::uintptr_t>(this)) + L"-" +
                             std::to_wstring(runs_++);
  // The event has to exist before the child starts, since the child is given just its name.
  unique_handle readyEvent = MakeEvent(ready);
  journal_ = work_.File(L"cmsim-" + std::to_wstring(runs_) + L".jsonl");
  child_ = std::make_unique<Child>(
      exe_, L"serve --pipes --journal " + Quote(journal_) + L" --ready-event " + ready + L" " + options);
  // False means no signal within 30 seconds. The child is kept even then, so that Stop can end it.
  return ::WaitForSingleObject(readyEvent.get(), 30000) == WAIT_OBJECT_0;
}

// Quitting is asked for by a second run of the program, followed by a wait of up to 10 seconds.
// With no child left a further call does nothing, so the destructor may follow an explicit Stop.
void CmsimPipes::Stop() {
  if (child_ && child_->Running()) {
    RunChild(exe_, L"quit");
    child_->Wait(10000);
  }
  child_.reset();
}

ChildResult CmsimPipes::Command(const std::wstring& arguments) const { return RunChild(exe_, arguments); }

std::vector<rapidjson::Document> CmsimPipes::Journal(const std::string& op) const {
  return JsonLines(ReadFile(journal_), op);
}

std::vector<rapidjson::Document> CmsimPipes::TrayMessages(const std::string& pipe) const {
  std::vector<rapidjson::Document> found;
  for (auto& entry : Journal("message")) {
    if (entry.HasMember("pipe") && pipe == entry["pipe"].GetString()) found.push_back(std::move(entry));
  }
  return found;
}

// Condenses the journal to one line: an entry with op message, pipe tray and id 3 becomes "message
// tray 3". Unlike JsonLines it shows unreadable lines instead of dropping them.
std::string CmsimPipes::JournalSummary() const {
  std::string summary;
  for (const auto& line : Lines(ReadFile(journal_))) {
    rapidjson::Document entry;
    entry.Parse(line.c_str());
    if (!summary.empty()) summary += ", ";
    if (!entry.IsObject() || !entry.HasMember("op") || !entry["op"].IsString()) {
      summary += "(unreadable line)";
      continue;
    }
    summary += entry["op"].GetString();
    if (entry.HasMember("pipe") && entry["pipe"].IsString()) summary += std::string(" ") + entry["pipe"].GetString();
    if (entry.HasMember("id") && entry["id"].IsInt()) summary += " " + std::to_string(entry["id"].GetInt());
  }
  return summary.empty() ? "(empty)" : summary;
}

// The count is a minimum, and it is checked before the clock, so a timeout of 0 still looks once.
bool CmsimPipes::WaitForTrayMessages(size_t count, const std::string& pipe, DWORD timeoutMs) const {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (TrayMessages(pipe).size() < count) {
    if (::GetTickCount64() >= end) return false;
    ::Sleep(20);
  }
  return true;
}

}  // namespace engb::test
