/*
 * Cuts the text into owned copies of its non-empty pieces, so the caller's buffer is not needed
 * once the constructor returns.
 */
#include "tray/remote/core/session_descriptor.h"

namespace engb::remote {

namespace {
constexpr char kSeparator = '|';
}

SessionDescriptor::SessionDescriptor(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::size_t start = 0;
  // After a trailing separator start equals the size, which yields one last empty piece; "a||b"
  // gives a and b.
  while (start <= text.size()) {
    std::size_t end = text.find(kSeparator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) fields_.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

const std::string* SessionDescriptor::Field(std::size_t index) const& {
  return index < fields_.size() ? &fields_[index] : nullptr;
}

}  // namespace engb::remote
