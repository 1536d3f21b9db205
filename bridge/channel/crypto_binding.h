// CCryptoBinding: the service's use of the antivirus product's crypto library
// (nexcrypt.dll): the library, one context, and whether a peer (Kiv) is
// logged in with a key the library accepted.
//
// The library is loaded on first use from the antivirus folder (32-bit view
// first) and stays loaded until Shutdown. A login drops the old context and
// makes a new one, so texts of an earlier session cannot be read after it.
// Every operation takes the binding's lock for its own duration only; a
// thread that waits for a login (the outgoing client's re-login) never holds
// it while waiting. Texts the library returns are copied and released at once.
#pragma once

#include "common/outside/nexcrypt.h"
#include "common/win/unique_handle.h"

#include <mutex>
#include <string>

class CCryptoBinding {
 public:
  CCryptoBinding() = default;
  ~CCryptoBinding() { Shutdown(); }
  CCryptoBinding(const CCryptoBinding&) = delete;
  CCryptoBinding& operator=(const CCryptoBinding&) = delete;

  // The library is loaded and a context exists (made now if needed).
  bool EnsureLoaded();
  // Need a loaded library, a context and a logged-in peer.
  bool Encrypt(const std::string& plain, std::string* payload, std::string* verification);
  bool Decrypt(const std::string& payload, const std::string& verification, std::string* plain);
  // Ends the context and unloads the library.
  void Shutdown();

  // A login, under one hold of the lock so that two logins cannot mix
  // their steps: drops the session, makes a fresh context, offers the
  // peer's key (the logged-in flag becomes the library's answer) and gives
  // this side's public key. False when there is no key to give; a refused
  // peer key still gets one.
  bool Login(const std::string& peerKey, std::string* myKey);
  // A logout with its reply: seals plain as Encrypt does and drops the
  // session, under one hold of the lock, so that no login can come between
  // the two (a login that follows the reply keeps its session). The session
  // is dropped also when nothing could be sealed (false).
  bool EncryptAndDropSession(const std::string& plain, std::string* payload, std::string* verification);

  bool LoggedIn();

 private:
  bool EnsureLoadedLocked();
  bool EncryptLocked(const std::string& plain, std::string* payload, std::string* verification);
  void DropSessionLocked();
  bool MyPublicKeyLocked(std::string* key);
  template <typename Fn>
  Fn Export(const char* name) const;

  std::mutex lock_;
  engb::unique_hmodule library_;
  nexcrypt::Context context_ = 0;
  bool loggedIn_ = false;
};
