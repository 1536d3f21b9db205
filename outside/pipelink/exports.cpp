// The exports of Pipelink.dll. Clients and servers are handed out as small
// numbers that name an entry of a table, so a stale or foreign handle finds
// nothing instead of freed memory.
#include "common/outside/pipelink.h"
#include "common/outside/pipelink_server.h"
#include "outside/pipelink/pipe_client.h"
#include "outside/pipelink/pipe_server.h"

#include <cstdint>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>

// A const at namespace scope has internal linkage in C++; extern lets other source files link to
// the tag.
extern const char kLogProgramTag[] = "Pipelink > ";

namespace {

// Maps handles to shared objects. The lock covers only the map, so slow work on an item runs after
// Find or Remove has returned.
template <typename T>
class HandleTable {
 public:
  std::uintptr_t Add(std::shared_ptr<T> item) {
    std::lock_guard<std::mutex> guard(lock_);
    // Counting starts at 1, which leaves 0 free as the failure value of StartClient and
    // StartServer. A removed number is not handed out again.
    const std::uintptr_t handle = next_++;
    items_[handle] = std::move(item);
    return handle;
  }
  // The returned copy shares ownership, so an item stays alive through a running Send even if
  // another thread removes its handle meanwhile.
  std::shared_ptr<T> Find(std::uintptr_t handle) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = items_.find(handle);
    return found != items_.end() ? found->second : nullptr;
  }
  // Hands the entry's reference to the caller. Of two threads stopping the same handle, one gets
  // the item and the other gets null.
  std::shared_ptr<T> Remove(std::uintptr_t handle) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = items_.find(handle);
    if (found == items_.end()) return nullptr;
    std::shared_ptr<T> item = std::move(found->second);
    items_.erase(found);
    return item;
  }

 private:
  std::mutex lock_;
  std::map<std::uintptr_t, std::shared_ptr<T>> items_;
  std::uintptr_t next_ = 1;
};

HandleTable<pipelink::PipeClient>& Clients() {
  static HandleTable<pipelink::PipeClient> table;
  return table;
}

HandleTable<pipelink::PipeServer>& Servers() {
  static HandleTable<pipelink::PipeServer> table;
  return table;
}

// The prefix is 9 characters long, so name[9] is read only after all 9 have matched; a bare prefix
// without a name is rejected.
bool ValidPipeName(const wchar_t* name) { return name != nullptr && std::wcsncmp(name, L"\\\\.\\pipe\\", 9) == 0 && name[9] != L'\0'; }

}  // namespace

extern "C" {

PipelinkClient __cdecl StartClient(void* context, PipelinkCallback callback, const wchar_t* pipeName) {
  if (callback == nullptr || !ValidPipeName(pipeName)) return 0;
  auto client = std::make_shared<pipelink::PipeClient>(context, callback, pipeName);
  // On failure the last reference goes away here, and the destructor runs Stop to clean up what
  // Start had begun.
  if (!client->Start()) return 0;
  return Clients().Add(std::move(client));
}

void __cdecl StopClient(PipelinkClient client) {
  if (auto item = Clients().Remove(client)) item->Stop();
}

// The pointer must come from new std::uint8_t[] on this DLL's heap; null is allowed.
void __cdecl FreeMsgData(void* data) { delete[] static_cast<std::uint8_t*>(data); }

bool __cdecl SendMsgToServer(PipelinkClient client, IpcMessage* message, IpcMessage* reply) {
  if (message == nullptr) return false;
  const auto item = Clients().Find(client);
  return item && item->Send(*message, reply);
}

PipelinkServer __cdecl StartServer(void* context, PipelinkServerCallback callback,
                                   PipelinkConnectionCallback onConnection, const wchar_t* pipeName) {
  if (callback == nullptr || !ValidPipeName(pipeName)) return 0;
  auto server = std::make_shared<pipelink::PipeServer>(context, callback, onConnection, pipeName);
  // The listener is running once Start returns, so onConnection can be called before the caller
  // has received the handle.
  if (!server->Start()) return 0;
  return Servers().Add(std::move(server));
}

void __cdecl StopServer(PipelinkServer server) {
  if (auto item = Servers().Remove(server)) item->Stop();
}

bool __cdecl SendMsgToClient(PipelinkServer server, PipelinkConnection connection, IpcMessage* message,
                             IpcMessage* reply, int* result) {
  if (message == nullptr) return false;
  const auto item = Servers().Find(server);
  return item && item->Send(connection, *message, reply, result);
}

}  // extern "C"
