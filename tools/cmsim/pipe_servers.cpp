/*
 * Serves two named pipes and records their traffic in a journal and on standard output.
 * StartPipeServers stores the journal path and the network answer, then starts one server per
 * PipeSide; the callbacks get that PipeSide back as their context and use its label. SendToTray
 * goes the other way and sends messages through the server handle kept in the same table. Stopping
 * clears the handles, after which sends are journaled as not delivered.
 */
#include "tools/cmsim/pipe_servers.h"

#include "common/core/hex_text.h"
#include "common/outside/pipelink_server.h"
#include "outside/support/journal.h"
#include "tray/ipc_ids.h"

#include <atomic>
#include <cstdio>
#include <cwchar>

namespace cmsim {
namespace {

struct PipeSide {
  const wchar_t* name;
  const char* label;
  // Zero means that no server is running; starting, stopping and sending all rely on that.
  PipelinkServer server = 0;
};

PipeSide g_sides[] = {{engb::tray::kClientManagerPipe, "clientmanager"}, {engb::tray::kWebFilterPipe, "webfilter"}};
std::wstring g_journal;
// Atomic because a "network" command changes it from the control window's thread while message
// callbacks may be reading it.
std::atomic<NetworkAnswer> g_networkAnswer{NetworkAnswer::InUse};

void AddMessage(standin::JournalEntry& entry, const IpcMessage& message) {
  entry.Add("session", static_cast<long long>(message.sessionId))
      .Add("id", static_cast<long long>(message.id))
      .Add("wait", static_cast<long long>(message.wait))
      .Add("size", static_cast<long long>(message.size))
      .Add("data", engb::HexFromBytes(message.data, message.size).c_str());
}

// reply is null for a message that expects no answer. Otherwise the return value says whether the
// reply is to be sent, and the reply carries the session and id of its message.
bool OnMessage(void* context, PipelinkConnection connection, IpcMessage* message, IpcMessage* reply) {
  const auto* side = static_cast<const PipeSide*>(context);
  bool answered = true;
  if (reply != nullptr && message->id == engb::tray::ID_QUERY_NETWORK_IN_USE) {
    switch (g_networkAnswer.load()) {
      case NetworkAnswer::InUse:
        // The byte goes into memory that reply->data already points to; nothing is allocated here.
        static_cast<std::uint8_t*>(reply->data)[0] = 1;
        reply->size = 1;
        break;
      case NetworkAnswer::NotInUse:
        static_cast<std::uint8_t*>(reply->data)[0] = 0;
        reply->size = 1;
        break;
      case NetworkAnswer::None:
        answered = false;
        break;
    }
  }
  if (reply != nullptr) {
    reply->sessionId = message->sessionId;
    reply->id = message->id;
  }
  standin::JournalEntry entry("message");
  entry.Add("pipe", side->label).Add("connection", static_cast<long long>(connection));
  AddMessage(entry, *message);
  if (reply != nullptr) {
    // With no answer the length is forced to 0, so the journal shows an empty reply whatever the
    // reply structure holds.
    entry.AddBool("answered", answered).Add("reply", engb::HexFromBytes(reply->data, answered ? reply->size : 0).c_str());
  }
  entry.AppendTo(g_journal);
  std::printf("%s message %u (%u bytes)\n", side->label, message->id, message->size);
  std::fflush(stdout);
  return answered;
}

void OnConnection(void* context, PipelinkConnection connection, bool connected, std::uint32_t clientProcessId) {
  const auto* side = static_cast<const PipeSide*>(context);
  standin::JournalEntry(connected ? "connected" : "disconnected")
      .Add("pipe", side->label)
      .Add("connection", static_cast<long long>(connection))
      .Add("client_pid", static_cast<long long>(clientProcessId))
      .AppendTo(g_journal);
  std::printf("%s %s (connection %u, process %u)\n", side->label, connected ? "connected" : "disconnected",
              connection, clientProcessId);
  std::fflush(stdout);
}

}  // namespace

std::optional<NetworkAnswer> ParseNetworkAnswer(const std::wstring& text) {
  if (text == L"in-use") return NetworkAnswer::InUse;
  if (text == L"not-in-use") return NetworkAnswer::NotInUse;
  if (text == L"none") return NetworkAnswer::None;
  return std::nullopt;
}

bool StartPipeServers(const std::wstring& journal, NetworkAnswer answer) {
  // Both globals are set before a server starts, because a callback may use them as soon as a
  // client connects.
  g_journal = journal;
  g_networkAnswer = answer;
  for (PipeSide& side : g_sides) {
    // The address of the table entry serves as the callback context; it stays valid because
    // g_sides has static storage.
    side.server = StartServer(&side, OnMessage, OnConnection, side.name);
    if (side.server == 0) {
      std::fwprintf(stderr, L"cannot serve %ls\n", side.name);
      // The first server may already be running when the second fails, so both entries are cleaned
      // up. Entries still at 0 are skipped.
      StopPipeServers();
      return false;
    }
  }
  return true;
}

void StopPipeServers() {
  for (PipeSide& side : g_sides) {
    if (side.server != 0) StopServer(side.server);
    side.server = 0;
  }
}

void SetNetworkAnswer(NetworkAnswer answer) { g_networkAnswer = answer; }

bool SendToTray(const Options& options) {
  // A missing id and a malformed one both end as nullopt, and nothing is sent or journaled.
  const auto parsed = options.positional.empty() ? std::nullopt : ParseMessageId(options.positional[0]);
  if (!parsed) return false;
  const std::uint16_t id = *parsed;
  // The indexes depend on the order in g_sides: 0 is the client manager, 1 the web filter.
  const PipeSide& side = options.pipe == L"webfilter" ? g_sides[1] : g_sides[0];
  std::vector<std::vector<std::uint8_t>> blocks = options.data;
  // One empty block makes the loop run once, which sends a single message with size 0 and null
  // data.
  if (blocks.empty()) blocks.emplace_back();
  bool all = true;
  for (auto& block : blocks) {
    IpcMessage message{};
    message.sessionId = options.session;
    message.id = id;
    message.wait = options.wait ? 1 : 0;
    // The cast loses nothing for parsed options, as ParseOptions refuses blocks above 65535 bytes.
    message.size = static_cast<std::uint16_t>(block.size());
    message.data = block.empty() ? nullptr : block.data();
    IpcMessage reply{};
    int result = 0;
    // The reply pointer is passed only with --wait, matching the wait field of the message.
    const bool delivered = side.server != 0 && SendMsgToClient(side.server, 0, &message, options.wait ? &reply : nullptr, &result);
    standin::JournalEntry entry("sent");
    entry.Add("pipe", side.label);
    AddMessage(entry, message);
    entry.AddBool("delivered", delivered);
    if (options.wait) {
      entry.AddBool("answered", delivered)
          .Add("result", delivered ? result : 0)
          .Add("reply", engb::HexFromBytes(reply.data, reply.size).c_str());
    }
    entry.AppendTo(g_journal);
    // Freed only after the journal entry has turned the reply's bytes into hex.
    FreeMsgData(reply.data);
    std::printf("sent %u on %s: %s\n", id, side.label, delivered ? "delivered" : "not delivered");
    std::fflush(stdout);
    // A failed block does not stop the loop: later blocks are still sent, and the result is false
    // if one of them failed.
    all = all && delivered;
  }
  return all;
}

}  // namespace cmsim
