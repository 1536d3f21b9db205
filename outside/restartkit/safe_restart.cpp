// The safe-restart answer of the stand-in: the "RestartkitAnswer" setting
// (DWORD, default 0), journaled like every stand-in call.
#include "common/outside/corekit.h"
#include "common/outside/restartkit.h"
#include "outside/restartkit/settings.h"
#include "outside/support/journal.h"
#include "outside/support/journal_path.h"
#include "outside/support/standin_settings.h"

extern "C" int SafeRestartQuery(int reserved) {
  const int answer = static_cast<int>(standin::DwordSetting(restartkit::kAnswer, 0));
  standin::JournalEntry("SafeRestartQuery")
      .Add("argument", reserved)
      .Add("result", answer)
      .AppendTo(standin::JournalPath(restartkit::kJournal, L"restartkit.jsonl"));
  return answer;
}
