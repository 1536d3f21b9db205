// Pipelink.dll, the maker's named-pipe library: message transport between
// the tray application (client side) and the agent's services (server side).
//
// Client side, bound at load time by export ordinal (the import library
// carries no names for them):
//   4 StartClient      connects to a server pipe; the callback runs on a
//                      library thread for every message that arrives
//   6 StopClient       ends the client; no callbacks afterwards
//   8 FreeMsgData      releases the data of a reply the library filled in
//   9 SendMsgToServer  delivers one message; with a reply record and wait
//                      flag 1 it returns once the answer is in the record
//
// Every message travels as the fields of IpcMessage; the data pointer is a
// pointer of the sending process and never crosses the pipe.
#pragma once

#include <cstdint>

#ifdef PIPELINK_BUILD
#define PIPELINK_API
#else
#define PIPELINK_API __declspec(dllimport)
#endif

#pragma pack(push, 1)
// The record of every pipe message in both directions: 13 bytes in a 32-bit
// program, 17 in a 64-bit one (the data pointer's width).
struct IpcMessage {
  std::uint32_t sessionId;  // Windows session of the sender
  std::uint16_t id;         // message id
  std::uint8_t wait;        // 1: the sender waits for a reply
  std::uint16_t size;       // data size in bytes
  void* data;               // null when size is 0
};
#pragma pack(pop)

static_assert(sizeof(void*) != 4 || sizeof(IpcMessage) == 13, "IpcMessage is 13 bytes in a 32-bit program");
static_assert(sizeof(void*) != 8 || sizeof(IpcMessage) == 17, "IpcMessage is 17 bytes in a 64-bit program");

// Inbound message callback: context as given to StartClient; reply is the
// record to fill for a message with wait flag 1 (null for one-way messages).
// That record comes zero-filled except for data, which points to a buffer of
// kPipelinkReplyCapacity bytes of the library: the callback writes its answer
// there and sets size (or points data at bytes that stay valid until it
// returns). The answer and the callback's result travel back to the sender.
using PipelinkCallback = int (*)(void* context, IpcMessage* message, IpcMessage* reply);

inline constexpr std::uint16_t kPipelinkReplyCapacity = 0xFFFF;

using PipelinkClient = std::uintptr_t;  // 0: no client

#ifdef __cplusplus
extern "C" {
#endif

PIPELINK_API PipelinkClient __cdecl StartClient(void* context, PipelinkCallback callback, const wchar_t* pipeName);
PIPELINK_API void __cdecl StopClient(PipelinkClient client);
PIPELINK_API void __cdecl FreeMsgData(void* data);
PIPELINK_API bool __cdecl SendMsgToServer(PipelinkClient client, IpcMessage* message, IpcMessage* reply);

#ifdef __cplusplus
}
#endif
