// The consent requests of the remote-support service (pipe message 49) on
// the tray's UI thread, answered one at a time.
//
// The consent dialog runs a modal loop, and that loop goes on dispatching
// the main window's messages, so a second request can arrive while the
// first one's dialog shows. CConsentRequests keeps a copy of such a request
// and puts it to the user once the earlier ones are answered, in the order
// they came; its countdown starts when its own dialog opens.
#pragma once

#include "common/outside/pipelink.h"
#include "tray/remote/remote_access_request.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class CConsentRequests {
 public:
  // Sends the answer (message 50) for a request.
  using AnswerFn = std::function<void(const IpcMessage& request, engb::remote::ConsentResult result)>;

  CConsentRequests(ConsentPromptFn prompt, AnswerFn answer);

  // Decides and answers request; while an earlier request is being answered
  // (a call from inside its prompt), only queues a copy of it.
  void Handle(const IpcMessage& request);

 private:
  struct Waiting {
    IpcMessage header{};
    std::vector<std::uint8_t> data;
  };

  ConsentPromptFn prompt_;
  AnswerFn answer_;
  std::deque<Waiting> waiting_;
  bool answering_ = false;
};

// The tray's handler of message 49: the consent dialog over the tray's main
// window, then the answer to the client manager when its pipe is up.
void AnswerConsentRequest(const IpcMessage& request);
