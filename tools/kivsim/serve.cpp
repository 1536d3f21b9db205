/*
 * Builds the parts of a serving run in the order they depend on each other, starts Kiv's server
 * and then the control interface, and sleeps on an event until that is set. The replies file,
 * library, journal and event are checked before a port is bound; a failure there prints its reason
 * and ends the run. One KivSession is shared by the re-login worker, both servers and the login at
 * start. As locals, the parts are destroyed in reverse order, users before what they refer to.
 */
#include "tools/kivsim/serve.h"

#include "common/win/module_path.h"
#include "common/win/unique_handle.h"
#include "tools/kivsim/console.h"
#include "tools/kivsim/control_server.h"
#include "tools/kivsim/crypto_library.h"
#include "tools/kivsim/journal_file.h"
#include "tools/kivsim/kiv_server.h"
#include "tools/kivsim/kiv_session.h"
#include "tools/kivsim/relogin_worker.h"
#include "tools/kivsim/service_client.h"
#include "tools/kivsim/text_file.h"

#include <atomic>

namespace engb::kivsim {

namespace {

// The event that ends serving; the console's Ctrl+C handler sets it too.
std::atomic<HANDLE> g_quitEvent{nullptr};

// The system calls this on a thread of its own, hence the atomic handle. TRUE marks Ctrl+C as
// handled, which keeps the default handler from ending the process before the servers are stopped.
BOOL WINAPI OnConsoleControl(DWORD) {
  if (HANDLE quit = g_quitEvent.load()) ::SetEvent(quit);
  return TRUE;
}

std::wstring NexcryptPath(const ServeOptions& serve) {
  if (!serve.nexcryptPath.empty()) return Wide(serve.nexcryptPath);
  return FolderOf(GetModulePath()) + nexcrypt::kLibraryName;
}

int Failed(const std::string& why) {
  PrintError("kivsim: " + why);
  return kExitFailed;
}

}  // namespace

int RunServe(const Options& options) {
  const ServeOptions& serve = options.serve;

  ReplyTable replies;
  if (!serve.repliesFile.empty()) {
    const auto text = ReadTextFile(serve.repliesFile);
    if (!text) return Failed("cannot read the replies file " + serve.repliesFile);
    std::string error;
    auto table = ReplyTable::FromJson(*text, &error);
    if (!table) return Failed(serve.repliesFile + ": " + error);
    replies = std::move(*table);
  }

  const CryptoLibrary library(NexcryptPath(serve));
  if (!library.loaded()) return Failed("cannot load " + Utf8(NexcryptPath(serve)));

  JournalFile journal(Wide(serve.journalFile));
  if (!journal.Writable()) return Failed("cannot write the journal " + serve.journalFile);

  // Manual-reset and initially unset: a quit that arrives during the login at start stays set, and
  // the wait below returns at once.
  unique_handle quit(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!quit) return Failed("cannot create an event");

  const ServiceClient service(serve.servicePort, serve.replyTimeoutMs);
  KivSession session(library, service, serve.kivPort);
  ReloginWorker relogin([&session] {
    const KivSession::Outcome outcome = session.Login(LoginOptions{});
    PrintOut(outcome.ok ? "kivsim: logged in again at the service's request"
                        : "kivsim: the login the service asked for failed: " + outcome.text);
  });
  KivServer kiv(session, journal, relogin, std::move(replies), serve.loginOnRelogin, serve.journalPasswords);
  ControlServer control(session, kiv, journal, {serve.kivPort, serve.servicePort},
                        [event = quit.get()] { ::SetEvent(event); });

  std::string error;
  if (!kiv.Start(serve.kivPort, &error)) return Failed("Kiv's server: " + error);
  if (!control.Start(options.controlPort, &error)) {
    kiv.Stop();
    return Failed("control interface: " + error);
  }
  g_quitEvent = quit.get();
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);

  PrintOut("kivsim: Kiv's server at 127.0.0.1:" + std::to_string(serve.kivPort) + ", control at 127.0.0.1:" +
           std::to_string(options.controlPort) + ", service at 127.0.0.1:" + std::to_string(serve.servicePort));
  if (serve.loginAtStart) {
    // A failed login is only printed; serving goes on.
    const KivSession::Outcome outcome = session.Login(LoginOptions{});
    PrintOut(outcome.ok ? "kivsim: logged in: " + outcome.text : "kivsim: login failed: " + outcome.text);
  }

  ::WaitForSingleObject(quit.get(), INFINITE);

  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  // quit closes the handle on return, so the global must not keep it.
  g_quitEvent = nullptr;
  control.Stop();
  kiv.Stop();
  PrintOut("kivsim: stopped");
  return kExitOk;
}

}  // namespace engb::kivsim
