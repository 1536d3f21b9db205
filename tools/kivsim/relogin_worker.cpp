/*
 * One thread sleeps until Request or the destructor sets a flag under the mutex and wakes it.
 */
#include "tools/kivsim/relogin_worker.h"

namespace engb::kivsim {

ReloginWorker::ReloginWorker(std::function<void()> login) : login_(std::move(login)), thread_([this] { Run(); }) {}

ReloginWorker::~ReloginWorker() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ReloginWorker::Request() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    pending_ = true;
  }
  wake_.notify_all();
}

void ReloginWorker::Run() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    if (stopping_) return;
    // Cleared before the login runs unlocked, so a Request made meanwhile sets it again and leads
    // to another login.
    pending_ = false;
    lock.unlock();
    login_();
    lock.lock();
  }
}

}  // namespace engb::kivsim
