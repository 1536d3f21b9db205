/*
 * Queues each request as a deep copy and answers the queue from its front. Handle can be
 * re-entered from inside a prompt, and answering_ makes the outermost call the only one that
 * drains waiting_.
 */
#include "tray/remote/consent_requests.h"

#include "common/resource_module.h"
#include "tray/remote/remote_consent_dlg.h"
#include "tray/tray_ipc.h"

#include <utility>

CConsentRequests::CConsentRequests(ConsentPromptFn prompt, AnswerFn answer)
    : prompt_(std::move(prompt)), answer_(std::move(answer)) {}

void CConsentRequests::Handle(const IpcMessage& request) {
  Waiting copy;
  copy.header = request;
  if (request.data != nullptr && request.size > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(request.data);
    copy.data.assign(bytes, bytes + request.size);
  }
  waiting_.push_back(std::move(copy));
  if (answering_) return;

  answering_ = true;
  while (!waiting_.empty()) {
    // Taken off the queue first, because a nested Handle may append while the prompt runs.
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    // The copied header still points at the sender's buffer; aim it at the stored bytes.
    next.header.data = next.data.empty() ? nullptr : next.data.data();
    answer_(next.header, DecideConsent(next.header, prompt_));
  }
  answering_ = false;
}

void AnswerConsentRequest(const IpcMessage& request) {
  // Static, so that nested calls meet the same queue and flag.
  static CConsentRequests requests(
      [](const RemoteAccessRequest& read) {
        CRemoteITUserConsentDlg dialog(read.requesterName, read.arrival);
        return dialog.DoModal(engb::GetResourceModule(), TrayMainWindow());
      },
      [](const IpcMessage& answered, engb::remote::ConsentResult result) {
        if (HasClientManagerPipe()) SendConsentResponse(answered, result);
      });
  requests.Handle(request);
}
