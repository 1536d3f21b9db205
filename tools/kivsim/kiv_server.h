// Kiv's own loopback server, where the service sends its commands:
//
//   POST /auth      {"op": "relogin"}: answered {"success": true} at once;
//                   then the re-login worker logs in to the service again
//                   (unless re-login is switched off). Other ops are
//                   answered {"success": false}.
//   POST /secured   an envelope: opened with the current session, journaled,
//                   and answered with the reply for its command (replies
//                   table), sealed. An envelope that cannot be opened is
//                   answered in the clear with status 400 and
//                   {"success": false,"error":"..."}.
//
// Every request, whatever its path, is journaled before it is answered; the
// value of a "password" member (the proxy password of "set_proxy") is left
// out of the journal unless journalPasswords is set.
#pragma once

#include "tools/kivsim/core/reply_table.h"
#include "tools/kivsim/journal_file.h"
#include "tools/kivsim/kiv_session.h"
#include "tools/kivsim/loopback_http_server.h"
#include "tools/kivsim/relogin_worker.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace engb::kivsim {

class KivServer {
 public:
  KivServer(KivSession& session, JournalFile& journal, ReloginWorker& relogin, ReplyTable replies,
            bool loginOnRelogin, bool journalPasswords);

  bool Start(std::uint16_t port, std::string* error) { return http_.Start(port, error); }
  void Stop() { http_.Stop(); }

  void SetReplies(ReplyTable replies);
  void SetLoginOnRelogin(bool login) { loginOnRelogin_ = login; }
  bool loginOnRelogin() const { return loginOnRelogin_; }

 private:
  void Routes();
  std::string ReplyFor(const std::optional<std::string>& command) const;

  KivSession& session_;
  JournalFile& journal_;
  ReloginWorker& relogin_;
  mutable std::mutex repliesLock_;
  ReplyTable replies_;
  std::atomic<bool> loginOnRelogin_;
  const bool journalPasswords_;
  LoopbackHttpServer http_;
};

}  // namespace engb::kivsim
