/*
 * Loads a library at run time and forwards calls through four function pointers found by ordinal.
 * Load keeps either all four or none. Each call tests its own pointer, so before a Load, after a
 * failed one or after Free it does nothing, and those with a result return 0 or false.
 */
#include "tray/pipelink_library.h"

namespace engb::tray {
namespace {

constexpr WORD kStartClientOrdinal = 4;
constexpr WORD kStopClientOrdinal = 6;
constexpr WORD kFreeMsgDataOrdinal = 8;
constexpr WORD kSendMsgToServerOrdinal = 9;

template <typename Fn>
Fn Ordinal(HMODULE module, WORD ordinal) {
  // MAKEINTRESOURCEA packs the ordinal into the name argument, which GetProcAddress then reads as
  // a number.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

}  // namespace

bool CPipelinkLibrary::Load(const std::wstring& path) {
  // An earlier library is dropped first, so a failed Load leaves nothing usable behind.
  Free();
  unique_hmodule module(::LoadLibraryW(path.c_str()));
  if (!module) return false;
  start_ = Ordinal<decltype(start_)>(module.get(), kStartClientOrdinal);
  stop_ = Ordinal<decltype(stop_)>(module.get(), kStopClientOrdinal);
  free_ = Ordinal<decltype(free_)>(module.get(), kFreeMsgDataOrdinal);
  send_ = Ordinal<decltype(send_)>(module.get(), kSendMsgToServerOrdinal);
  if (start_ == nullptr || stop_ == nullptr || free_ == nullptr || send_ == nullptr) {
    // Clears the pointers already found; the local module handle then unloads the library on
    // return, so none may keep pointing into it.
    Free();
    return false;
  }
  module_ = std::move(module);
  return true;
}

void CPipelinkLibrary::Free() {
  start_ = nullptr;
  stop_ = nullptr;
  free_ = nullptr;
  send_ = nullptr;
  module_.reset();
}

PipelinkClient CPipelinkLibrary::StartClient(void* context, PipelinkCallback callback,
                                             const wchar_t* pipeName) const {
  return start_ != nullptr ? start_(context, callback, pipeName) : 0;
}

void CPipelinkLibrary::StopClient(PipelinkClient client) const {
  if (stop_ != nullptr) stop_(client);
}

void CPipelinkLibrary::FreeMsgData(void* data) const {
  if (free_ != nullptr) free_(data);
}

bool CPipelinkLibrary::SendMsgToServer(PipelinkClient client, IpcMessage* message, IpcMessage* reply) const {
  return send_ != nullptr && send_(client, message, reply);
}

}  // namespace engb::tray
