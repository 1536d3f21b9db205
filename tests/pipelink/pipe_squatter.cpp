// pipe_squatter NAME byte|silent|pipelink [READY_EVENT]
//
// Holds the pipe NAME the way a program other than the expected server
// might: a byte-mode pipe, a message pipe that never greets, or a Pipelink
// server of its own. Signals READY_EVENT once the pipe exists, then serves
// until it is ended.
#include "common/outside/pipelink_server.h"
#include "common/win/unique_handle.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

bool Nothing(void*, PipelinkConnection, IpcMessage*, IpcMessage*) { return true; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring name = argv[1];
  const std::wstring mode = argv[2];
  engb::unique_handle ready;
  if (argc > 3) ready.reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]));

  if (mode == L"pipelink") {
    if (StartServer(nullptr, Nothing, nullptr, name.c_str()) == 0) return 1;
    if (ready) ::SetEvent(ready.get());
    ::Sleep(INFINITE);
    return 0;
  }
  const DWORD type = mode == L"byte" ? PIPE_TYPE_BYTE | PIPE_READMODE_BYTE : PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE;
  std::vector<engb::unique_file> held;
  for (bool first = true;; first = false) {
    engb::unique_file pipe(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, type | PIPE_WAIT,
                                              PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    if (!pipe) return 1;
    if (first && ready) ::SetEvent(ready.get());
    ::ConnectNamedPipe(pipe.get(), nullptr);
    held.push_back(std::move(pipe));  // connected and silent
  }
}
