// The thread on which kivsim logs in again when the service asks it to: the
// re-login request is answered at once, and the login (which waits for the
// service's own reply) runs here. Requests that arrive while a login runs
// are folded into one more login after it.
//
// Created with the login to run; the destructor stops the thread after the
// login in progress, if any.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace engb::kivsim {

class ReloginWorker {
 public:
  explicit ReloginWorker(std::function<void()> login);
  ~ReloginWorker();
  ReloginWorker(const ReloginWorker&) = delete;
  ReloginWorker& operator=(const ReloginWorker&) = delete;

  void Request();

 private:
  void Run();

  std::function<void()> login_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts when everything else is ready
};

}  // namespace engb::kivsim
