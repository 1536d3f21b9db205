// CHttpServer: the service's end of the channel to Kiv, the antivirus
// product's client component. It listens on the loopback interface only
// (127.0.0.1 and ::1, port 14107); with the client check on, it serves only
// elevated processes whose image the antivirus product trusts. Each accepted
// connection gets a thread that cuts requests out of the byte stream and
// answers them on the same connection.
//
// Lifetime: created by the service with the outside interfaces it passes on
// to request handlers (not owned); StartListening opens the sockets and
// starts the listening thread; StopListening (also run by the destructor)
// signals the stop event, which ends the listening thread's wait and every
// connection's pending receive, and joins every thread before any record or
// socket is freed: no thread outlives what it uses, and no socket is closed
// while a thread may still use it. A connection that ends on its own is
// reaped by the listening thread at its next accept.
#pragma once

#include "bridge/channel/core/request_framing.h"
#include "bridge/channel/crypto_binding.h"
#include "common/outside/passgate.h"
#include "common/outside/rept.h"
#include "common/win/unique_handle.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CHttpServer {
 public:
  static constexpr int kMaxListeningSockets = 63;

  // stopFlag (may be null: the server keeps its own, which StopListening
  // sets) belongs to the owner, who sets it before stopping the server; it
  // must outlive the server.
  CHttpServer(IReportingInterface* reporting, IAuthInstance* auth, std::uint32_t brandId, bool clientCheck,
              std::atomic<bool>* stopFlag = nullptr);
  ~CHttpServer();
  CHttpServer(const CHttpServer&) = delete;
  CHttpServer& operator=(const CHttpServer&) = delete;

  // True when the listening thread runs.
  bool StartListening();
  // Closes everything down; safe when nothing is open.
  void StopListening();

  IReportingInterface* reporting() const { return m_pReporting; }
  IAuthInstance* auth() const { return m_pAuth; }
  std::uint32_t brandId() const { return m_nBrandId; }
  bool clientCheck() const { return m_bClientCheck.load(); }
  void setClientCheck(bool on) { m_bClientCheck.store(on); }
  int listeningSockets() const { return m_nNumListeningSockets; }
  CCryptoBinding& crypto() { return m_crypto; }
  // Set once the server (or its owner) is stopping: the abort flag of the
  // commands sent to Kiv, so that no exchange holds up the stop.
  const std::atomic<bool>* stopping() const { return m_pStopping; }
  // Kept by the mirror commands: 0 not set yet, 1 a mirror was set, 2 reset.
  std::uint32_t mirrorState() const { return m_nMirrorState.load(); }
  void setMirrorState(std::uint32_t state) { m_nMirrorState.store(state); }

 private:
  struct Connection {
    engb::unique_socket socket;
    engb::unique_handle received;  // event of the pending receive
    std::thread thread;
    bool closing = false;   // guarded by m_connectionsLock
    bool finished = false;  // guarded by m_connectionsLock
    engb::channel::RequestBuffer buffer;  // used by the connection's thread only
  };

  bool OpenListeningSockets(const char* address);
  void ListeningThread();
  void Accepted(engb::unique_socket socket);
  void ServeConnection(Connection* connection);
  // Waits for bytes on the connection; false when it ended or the server stops.
  bool Receive(Connection* connection, char* buffer, int size, int* received);
  int DispatchRequest(SOCKET socket, const std::string& request, std::size_t headerLength);
  void ReapFinishedConnections();

  engb::unique_handle m_hRunningMarker;
  std::thread m_listeningThread;
  engb::unique_handle m_hStopListening;  // manual-reset event: ends every wait
  int m_nNumListeningSockets = 0;
  std::array<engb::unique_socket, kMaxListeningSockets> m_sockets;
  std::array<engb::unique_handle, kMaxListeningSockets> m_socketEvents;
  CCryptoBinding m_crypto;
  std::wstring m_phaseTimesPath;  // empty: request phases are not timed
  IReportingInterface* m_pReporting;
  IAuthInstance* m_pAuth;
  std::uint32_t m_nBrandId;
  std::atomic<bool> m_bClientCheck;
  std::atomic<std::uint32_t> m_nMirrorState{0};
  std::atomic<bool> m_bOwnStopFlag{false};
  std::atomic<bool>* m_pStopping;

  std::mutex m_connectionsLock;
  std::list<std::unique_ptr<Connection>> m_connections;
};
