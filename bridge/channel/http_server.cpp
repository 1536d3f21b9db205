/*
 * Accepts loopback connections and serves their requests, with one listening thread for all
 * sockets and one thread per connection. The listening thread hands each new socket to Accepted,
 * which applies the client check if it is on and starts ServeConnection. There the received bytes
 * are assembled into requests, and DispatchRequest passes them to the router. All the waits share
 * one stop event, and m_connectionsLock guards the connection list with its closing and finished
 * flags. StopListening depends on its order: threads are joined before their sockets go, and the
 * crypto binding shuts down after both.
 */
#include "bridge/channel/http_server.h"

#include "bridge/channel/channel_state.h"
#include "bridge/channel/client_process.h"
#include "bridge/channel/core/browser_guard.h"
#include "bridge/channel/core/request_framing.h"
#include "bridge/channel/outgoing_client.h"
#include "bridge/channel/phase_times_file.h"
#include "bridge/channel/router.h"
#include "bridge/channel/trust_check.h"
#include "common/core/phase_timer.h"
#include "common/logging.h"
#include "common/sec_attrib.h"

#include <ws2tcpip.h>

#include <string_view>

using engb::unique_handle;
using engb::unique_socket;

namespace {

constexpr wchar_t kRunningMarkerName[] = L"Global\\_AEROLUME_AGENT_RUNNING_";
constexpr const char* kListeningAddresses[] = {"127.0.0.1", "::1"};
constexpr char kServerPortText[] = "14107";
constexpr int kBacklog = 24;
// One less than the 1024-byte buffer in ServeConnection, which leaves room for the terminator
// after a full receive.
constexpr int kReceiveChunk = 1023;

}  // namespace

// The stop event is manual-reset because a single SetEvent has to release the listening thread and
// every connection thread; an auto-reset event would wake just one of them.
CHttpServer::CHttpServer(IReportingInterface* reporting, IAuthInstance* auth, std::uint32_t brandId,
                         bool clientCheck, std::atomic<bool>* stopFlag)
    : m_hStopListening(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_pReporting(reporting),
      m_pAuth(auth),
      m_nBrandId(brandId),
      m_bClientCheck(clientCheck),
      m_pStopping(stopFlag != nullptr ? stopFlag : &m_bOwnStopFlag) {}

CHttpServer::~CHttpServer() { StopListening(); }

bool CHttpServer::StartListening() {
  StopListening();
  LogMessage("Kiv::CHttpServer::StartListening()");
  m_phaseTimesPath = engb::channel::StartPhaseTimes();
  m_crypto.EnsureLoaded();
  // Either address may fail on its own: without IPv6, for example, ::1 adds no socket and the
  // server still runs on 127.0.0.1.
  for (const char* address : kListeningAddresses) OpenListeningSockets(address);
  LogMessage("m_nNumListeningSockets = %d", m_nNumListeningSockets);

  ::ResetEvent(m_hStopListening.get());
  // The StopListening call above set both the event and this flag. Left set, the event would end
  // the new thread at its first wait. An owner's flag is not cleared here.
  m_bOwnStopFlag = false;
  if (m_nNumListeningSockets != 0) {
    try {
      m_listeningThread = std::thread([this] { ListeningThread(); });
    } catch (const std::system_error&) {
      LogMessage("Unable to start the listening thread");
    }
  }
  if (!m_listeningThread.joinable()) StopListening();
  if (!m_hRunningMarker) {
    m_hRunningMarker.reset(::CreateMutexExW(CSecAttrib::Shared(CSecAttrib::Kind::Mutex).get(), kRunningMarkerName,
                                            0, CSecAttrib::UserRights(CSecAttrib::Kind::Mutex)));
  }
  // Comes after the listening thread has started, because the login it asks for arrives at this
  // server.
  RequestKivRelogin(m_pStopping);
  return m_listeningThread.joinable();
}

bool CHttpServer::OpenListeningSockets(const char* address) {
  addrinfo hints{};
  // The family is left open since the same code takes an IPv4 and an IPv6 address.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* results = nullptr;
  bool added = false;
  if (::getaddrinfo(address, kServerPortText, &hints, &results) == 0) {
    for (addrinfo* ai = results; ai != nullptr && m_nNumListeningSockets < kMaxListeningSockets; ai = ai->ai_next) {
      if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
      unique_socket s(::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol));
      if (!s || ::bind(s.get(), ai->ai_addr, static_cast<int>(ai->ai_addrlen)) == SOCKET_ERROR ||
          ::listen(s.get(), kBacklog) == SOCKET_ERROR) {
        continue;
      }
      // Accepts are announced through an event so that the listening thread
      // can also wait for the stop request.
      unique_handle event(::WSACreateEvent());
      if (!event || ::WSAEventSelect(s.get(), event.get(), FD_ACCEPT) == SOCKET_ERROR) continue;
      // A slot is filled only after every step has succeeded, so slots 0 to m_nNumListeningSockets
      // - 1 hold a listening socket and its event at the same index. A socket that failed earlier
      // is closed by its owner object.
      m_sockets[m_nNumListeningSockets] = std::move(s);
      m_socketEvents[m_nNumListeningSockets] = std::move(event);
      ++m_nNumListeningSockets;
      added = true;
    }
    ::freeaddrinfo(results);
  }
  if (!added) LogMessage("Unable to start listening on %s", address);
  return added;
}

void CHttpServer::StopListening() {
  LogMessage("CHttpServer::StopListening()");
  if (m_hRunningMarker) {
    ::ReleaseMutex(m_hRunningMarker.get());
    m_hRunningMarker.reset();
  }
  // The listening thread ends first; only then are its sockets closed.
  m_bOwnStopFlag = true;  // an owner's flag is set by the owner
  ::SetEvent(m_hStopListening.get());
  // This thread is the one that adds connections, so once it has ended the list emptied below
  // cannot grow again.
  if (m_listeningThread.joinable()) m_listeningThread.join();
  for (int i = 0; i < m_nNumListeningSockets; ++i) {
    m_sockets[i].reset();
    m_socketEvents[i].reset();
  }
  m_nNumListeningSockets = 0;

  // Every connection thread ends its pending receive at the stop event; the
  // records and their sockets go only after their threads have ended.
  std::list<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> guard(m_connectionsLock);
    // The closing flag leaves the socket to this method. The list is swapped out under the lock
    // but joined outside it, because each connection thread takes the same lock on its way out and
    // the two would wait for each other.
    for (auto& c : m_connections) c->closing = true;
    connections.swap(m_connections);
  }
  for (auto& c : connections) {
    if (c->thread.joinable()) c->thread.join();
    if (c->socket) ::shutdown(c->socket.get(), SD_BOTH);
  }
  // Request handlers use the binding on the connection threads, so it may go only after the last
  // join.
  m_crypto.Shutdown();
  if (!m_phaseTimesPath.empty()) engb::channel::WritePhaseTimes(m_phaseTimesPath);
}

void CHttpServer::ListeningThread() {
  LogMessage("Waiting for KIV connection...");
  for (;;) {
    WSAEVENT events[kMaxListeningSockets + 1];
    // The wait reports the lowest signalled slot, so a stop in slot 0 wins over waiting clients.
    // With 63 sockets the array holds 64 events, the most Winsock can wait for at once.
    events[0] = m_hStopListening.get();
    for (int i = 0; i < m_nNumListeningSockets; ++i) events[i + 1] = m_socketEvents[i].get();
    const DWORD woken = ::WSAWaitForMultipleEvents(static_cast<DWORD>(m_nNumListeningSockets + 1), events, FALSE,
                                                   WSA_INFINITE, FALSE);
    if (woken == WSA_WAIT_FAILED || woken == WSA_WAIT_EVENT_0) {
      if (woken == WSA_WAIT_FAILED) LogMessage("wait failed - %d", ::WSAGetLastError());
      break;
    }
    // Takes off the stop event's slot: WSA_WAIT_EVENT_0 + 2 gives index 1, the second listening
    // socket.
    const int index = static_cast<int>(woken - WSA_WAIT_EVENT_0) - 1;
    if (index < 0 || index >= m_nNumListeningSockets) break;

    // Enumerating resets the event, which would otherwise stay signalled and make the loop spin.
    // The accept below arms the notification again, so one accept per wake is enough even when
    // several clients wait.
    WSANETWORKEVENTS happened{};
    ::WSAEnumNetworkEvents(m_sockets[index].get(), m_socketEvents[index].get(), &happened);
    unique_socket accepted(::accept(m_sockets[index].get(), nullptr, nullptr));
    if (!accepted) {
      // A client that gave up before it was accepted must not end the
      // listening for everyone else.
      const int error = ::WSAGetLastError();
      if (error == WSAEWOULDBLOCK || error == WSAECONNRESET) continue;
      LogMessage("accept failed - %d", error);
      break;
    }
    ReapFinishedConnections();
    Accepted(std::move(accepted));
  }
  LogMessage("ListeningThread ending.");
}

void CHttpServer::Accepted(unique_socket socket) {
  // An accepted socket inherits the event association: make it a plain,
  // blocking socket again.
  ::WSAEventSelect(socket.get(), nullptr, 0);
  // The event association has to be cleared first: Winsock refuses blocking mode while an event
  // selection is active.
  u_long blocking = 0;
  ::ioctlsocket(socket.get(), FIONBIO, &blocking);

  DWORD pid = 0;
  if (clientCheck()) {
    // A rejected client's socket closes on return, before any of its bytes are read or a thread is
    // started.
    if (!GetClientProcessId(socket.get(), &pid)) {
      LogMessage("Unable to get client pid - rejected.");
      return;
    }
    if (!IsTrustedProcess(pid)) {
      LogMessage("Untrusted client (%d) - rejected.", static_cast<int>(pid));
      return;
    }
  }
  LogMessage("Kiv connected (%d)", static_cast<int>(pid));

  auto connection = std::make_unique<Connection>();
  connection->socket = std::move(socket);
  connection->received.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!connection->received) return;
  Connection* raw = connection.get();
  // Held from before the thread starts until the record is in the list. A connection that ends at
  // once must wait for this lock to set finished, so it cannot do so while the record is still
  // outside the list.
  std::lock_guard<std::mutex> guard(m_connectionsLock);
  try {
    connection->thread = std::thread([this, raw] { ServeConnection(raw); });
  } catch (const std::system_error&) {
    return;  // no thread: the socket closes with the record
  }
  m_connections.push_back(std::move(connection));
}

void CHttpServer::ReapFinishedConnections() {
  std::lock_guard<std::mutex> guard(m_connectionsLock);
  for (auto it = m_connections.begin(); it != m_connections.end();) {
    if ((*it)->finished) {
      // The thread set finished while holding this lock, so it has already released it and the
      // join cannot deadlock.
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = m_connections.erase(it);
    } else {
      ++it;
    }
  }
}

bool CHttpServer::Receive(Connection* connection, char* buffer, int size, int* received) {
  // An overlapped receive, so that the stop event can end the wait without
  // closing a socket that this thread still uses.
  WSABUF piece{static_cast<ULONG>(size), buffer};
  WSAOVERLAPPED overlapped{};
  overlapped.hEvent = connection->received.get();
  ::ResetEvent(overlapped.hEvent);
  DWORD got = 0;
  DWORD flags = 0;
  if (::WSARecv(connection->socket.get(), &piece, 1, &got, &flags, &overlapped, nullptr) == SOCKET_ERROR) {
    if (::WSAGetLastError() != WSA_IO_PENDING) return false;
    HANDLE waits[] = {overlapped.hEvent, m_hStopListening.get()};
    // If both events are signalled, the received bytes win. On a stop the receive is cancelled and
    // then waited for, because the system may write to the overlapped structure and the buffer,
    // both on this thread's stack, until the cancellation is complete.
    if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
      ::CancelIoEx(reinterpret_cast<HANDLE>(connection->socket.get()), &overlapped);
      ::WSAGetOverlappedResult(connection->socket.get(), &overlapped, &got, TRUE, &flags);
      return false;
    }
  }
  // Reached also when the receive completed at once. A result of 0 bytes means the client closed
  // its side, which ends the connection like an error does.
  if (!::WSAGetOverlappedResult(connection->socket.get(), &overlapped, &got, TRUE, &flags)) return false;
  *received = static_cast<int>(got);
  return got > 0;
}

void CHttpServer::ServeConnection(Connection* connection) {
  char bytes[kReceiveChunk + 1];
  int received = 0;
  while (Receive(connection, bytes, kReceiveChunk, &received)) {
    bytes[received] = '\0';
    const int result = engb::channel::AssembleRequests(
        connection->buffer, std::string_view(bytes, static_cast<size_t>(received)),
        [&](std::string_view request, std::size_t headerLength) {
          return DispatchRequest(connection->socket.get(), std::string(request), headerLength);
        });
    if (result < 0) break;
  }
  connection->buffer.Release();  // the record may wait a while to be reaped
  std::lock_guard<std::mutex> guard(m_connectionsLock);
  // During a stop the socket is left for StopListening to shut down after the join. Otherwise it
  // closes here, so the client need not wait for the record to be reaped.
  if (!connection->closing) {
    ::shutdown(connection->socket.get(), SD_BOTH);
    connection->socket.reset();
  }
  connection->finished = true;
}

int CHttpServer::DispatchRequest(SOCKET socket, const std::string& request, std::size_t headerLength) {
  engb::phases::RequestTimer timer;
  const std::string_view headerPart(request.data(), headerLength);
  // Checked before the target is parsed, so a browser's request reaches no handler.
  if (engb::channel::IsBrowserRequest(headerPart, engb::channel::kServerPort)) {
    LogMessage("Request from a web browser - dropped.");
    return engb::channel::kDropConnection;
  }
  const auto target = engb::channel::ParseRequestTarget(request);
  if (!target) return 0;
  timer.SetKind(target->name);
  // The body is what follows the header: 150 bytes with a headerLength of 120 leave 30. A
  // headerLength beyond the request's size would make substr throw.
  return RouteRequest(*this, socket, *target, std::string_view(request).substr(headerLength)) ? 1 : 0;
}
