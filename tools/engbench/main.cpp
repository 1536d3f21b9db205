// engbench: measurements for scripts/bench. Every mode prints CSV lines
//   metric,parameter,median_us,p99_us,per_second,extra
// and judges nothing.
//
//   engbench events --connections N --count M [--nexcrypt DLL] [--event FILE]
//       secured events on N connections at once (logs in as Kiv first)
//   engbench plain --count M          requests answered without crypto
//   engbench echo-server --port P     a TCP echo server (the floor's peer)
//   engbench echo --port P --count M  round trips through that echo server
//   engbench log --count N --file F   LogMessage lines into F
//   engbench log-floor --count N --file F   open-append-close without a mutex
//   engbench mutex --count N          a named mutex taken and released: what
//                                     the log's serialisation adds to the floor
//   engbench command --count N --exe PATH   "PATH x status KEY" end to end
//   engbench rest [--idle S]          the service process: memory, handles, CPU
//   engbench stop                     ends a service run in the console (as
//                                     its window's close does) and waits
#include "bridge/avcontrol/core/internal_request.h"
#include "bridge/service_messages.h"
#include "common/logging.h"
#include "common/win/text_convert.h"
#include "common/win/unique_handle.h"
#include "tools/kivsim/kiv_session.h"

#include <psapi.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

// A const at namespace scope is local to its source file by default; extern makes this one visible
// to code in others.
extern const char kLogProgramTag[] = "BENCH > ";

using Clock = std::chrono::steady_clock;
using engb::unique_handle;
using engb::unique_socket;

namespace {

constexpr std::uint16_t kServicePort = 14107;
// Only handed to the KivSession; nothing in this program listens on it.
constexpr std::uint16_t kUnusedKivPort = 17999;

// Reads name and value pairs after the program and the mode. A last name without a value is
// ignored, so "--count 100 --file" yields only --count, and a repeated name keeps its last value.
// Names are not checked here.
std::map<std::wstring, std::wstring> Options(int argc, wchar_t** argv) {
  std::map<std::wstring, std::wstring> options;
  for (int i = 2; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  return options;
}

// The fallback applies only when the option is absent; text that does not start with a number
// gives 0.
long Number(const std::map<std::wstring, std::wstring>& options, const wchar_t* name, long fallback) {
  const auto found = options.find(name);
  return found == options.end() ? fallback : std::wcstol(found->second.c_str(), nullptr, 10);
}

// Takes the samples by value because it sorts them; the caller's vector keeps its order.
void Report(const char* metric, long parameter, std::vector<double> micros, double seconds, const char* extra = "") {
  if (micros.empty()) {
    // Without samples the three figures stay empty, which keeps the columns in place and avoids
    // indexing an empty vector.
    std::printf("%s,%ld,,,,%s\n", metric, parameter, extra);
    return;
  }
  std::sort(micros.begin(), micros.end());
  const double median = micros[micros.size() / 2];
  // Picks a sample by rank, without interpolation: of 1000 sorted samples it takes index 990, of
  // 50 index 49, the largest.
  const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  // The rate is samples divided by the wall time of the whole run, so work between the samples
  // lowers it. It is therefore not simply the inverse of the median.
  std::printf("%s,%ld,%.0f,%.0f,%.0f,%s\n", metric, parameter, median, p99, micros.size() / seconds, extra);
  std::fflush(stdout);
}

// A process's CPU time, kernel and user, in microseconds (0 when unreadable).
double CpuMicros(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  const auto micros = [](const FILETIME& t) {
    // FILETIME counts in units of 100 nanoseconds, split into two 32-bit halves; ten units make a
    // microsecond, so 25 units give 2.5.
    return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10.0;
  };
  return micros(kernel) + micros(user);
}

// Returns an empty socket when the connection fails; callers test for that before or while they
// measure.
unique_socket Connect(std::uint16_t port) {
  unique_socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s && ::connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) s.reset();
  if (s) {
    // Without TCP_NODELAY, small writes can be held back until earlier data is acknowledged, and
    // that wait would show up in the round trips.
    BOOL on = TRUE;
    ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  }
  return s;
}

bool SendAll(SOCKET s, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may accept only part of the data, so the loop goes on from the first byte not yet
    // taken.
    const int n = ::send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads one response of the service's fixed form; its body.
bool ReadResponse(SOCKET s, std::string& pending, std::string* body) {
  char buffer[4096];
  // Looks at the buffered bytes before receiving more: a complete response may already be in
  // pending, and a recv then could block for data that never comes.
  for (;;) {
    const size_t blank = pending.find("\r\n\r\n");
    if (blank != std::string::npos) {
      const size_t at = pending.find("Content-Length: ");
      // The header counts only if it starts before the blank line, so the same text in a body is
      // not taken for it, and a header that was not found gives length 0. 16 is the length of
      // "Content-Length: ".
      const size_t length = at < blank ? std::stoul(pending.substr(at + 16)) : 0;
      // The 4 is the blank line's own "\r\n\r\n". With blank at 60 and a length of 20, the
      // response is complete at 84 bytes.
      if (pending.size() >= blank + 4 + length) {
        *body = pending.substr(blank + 4, length);
        // Only this response is removed; bytes after it stay in pending for the next call on the
        // same connection.
        pending.erase(0, blank + 4 + length);
        return true;
      }
    }
    const int got = ::recv(s, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<size_t>(got));
  }
}

// Content-Length is written for an empty body too, as "0", so the end of the request is explicit.
std::string Request(const char* method, const std::string& path, const std::string& body) {
  return std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:14107\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Logs in once, then shares that session among all threads, while each thread has a connection of
// its own. The exit code is 0 only if no event failed.
int Events(const std::map<std::wstring, std::wstring>& options) {
  const long connections = Number(options, L"--connections", 1);
  const long count = Number(options, L"--count", 1000);
  const auto dll = options.count(L"--nexcrypt") ? options.at(L"--nexcrypt") : std::wstring(L"nexcrypt.dll");
  engb::kivsim::CryptoLibrary library(dll);
  engb::kivsim::ServiceClient service(kServicePort, 10000);
  engb::kivsim::KivSession session(library, service, kUnusedKivPort);
  if (!library.loaded() || !session.Login({}).ok) {
    std::fprintf(stderr, "cannot log in\n");
    return 1;
  }
  const std::string event =
      "{\"command\": \"event\",\"data\": {\"event\": {\"update_started\": {\"event_time\": 1710497412}}}}";
  // One vector per thread, created before the threads start, so they can add samples without a
  // lock. They are merged after the joins.
  std::vector<std::vector<double>> perThread(static_cast<size_t>(connections));
  std::atomic<int> failures{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (long t = 0; t < connections; ++t) {
    threads.emplace_back([&, t] {
      unique_socket s = Connect(kServicePort);
      // pending has to outlive the loop's passes, because it may hold bytes received beyond the
      // current response.
      std::string pending, body, error;
      // Deals the events out in turn: with 4 connections and a count of 10, thread 1 takes events
      // 1, 5 and 9. The total stays at count even when it does not divide evenly.
      for (long i = t; i < count; i += connections) {
        const auto sealed = session.Seal(event, &error);
        if (!s || !sealed) {
          ++failures;
          // Going on rather than leaving the loop makes each remaining event count as a failure
          // when the connection could not be made.
          continue;
        }
        const std::string request = Request("POST", "/secured", *sealed);
        // The clock starts after sealing and stops before opening, so a sample covers the exchange
        // with the service and not this client's crypto.
        const auto before = Clock::now();
        if (!SendAll(s.get(), request) || !ReadResponse(s.get(), pending, &body)) {
          ++failures;
          continue;
        }
        const auto after = Clock::now();
        // A response that cannot be opened counts as a failure, yet its time stays among the
        // samples because the exchange itself was completed.
        if (!session.Open(body, &error)) ++failures;
        perThread[static_cast<size_t>(t)].push_back(std::chrono::duration<double, std::micro>(after - before).count());
      }
    });
  }
  for (auto& th : threads) th.join();
  // Covers thread start, connecting, sealing and opening as well, all of which the per-second
  // figure therefore includes.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& v : perThread) all.insert(all.end(), v.begin(), v.end());
  Report("secured_event", connections, all, seconds, failures ? "failures" : "");
  // This client's own CPU time (its sealing and opening included), so that
  // a machine-wide figure can be split.
  if (!all.empty()) {
    // The process's whole CPU time, login included, is spread over the timed events: 500000 µs
    // over 1000 events prints 500. Small counts thus carry more of the login's share.
    std::printf("client_cpu_per_event,%ld,,,%.0f,µs\n", connections, CpuMicros(::GetCurrentProcess()) / all.size());
  }
  return failures == 0 ? 0 : 1;
}

// Sends the same request over one connection, each after the previous response, so no two overlap.
int Plain(const std::map<std::wstring, std::wstring>& options) {
  const long count = Number(options, L"--count", 1000);
  unique_socket s = Connect(kServicePort);
  std::string pending, body;
  std::vector<double> micros;
  const std::string request = Request("GET", "/ping", "");
  const auto start = Clock::now();
  for (long i = 0; i < count && s; ++i) {
    const auto before = Clock::now();
    // The first failure ends the run. The samples so far are still reported, and their number
    // falling short of count makes the exit code 1.
    if (!SendAll(s.get(), request) || !ReadResponse(s.get(), pending, &body)) break;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
  }
  Report("plain_request", 1, micros, std::chrono::duration<double>(Clock::now() - start).count());
  return micros.size() == static_cast<size_t>(count) ? 0 : 1;
}

// Serves a single client and ends when it disconnects, so each echo run needs a freshly started
// server.
int EchoServer(const std::map<std::wstring, std::wstring>& options) {
  unique_socket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(Number(options, L"--port", 17998)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 4) != 0) {
    return 1;
  }
  std::printf("echo ready\n");
  // Output to a pipe or file is buffered, so without the flush a script waiting for this line
  // would not see it while accept blocks.
  std::fflush(stdout);
  unique_socket client(::accept(listener.get(), nullptr, nullptr));
  BOOL on = TRUE;
  ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  char buffer[4096];
  int got;
  while ((got = ::recv(client.get(), buffer, sizeof buffer, 0)) > 0) {
    if (!SendAll(client.get(), std::string(buffer, static_cast<size_t>(got)))) break;
  }
  return 0;
}

int Echo(const std::map<std::wstring, std::wstring>& options) {
  const long count = Number(options, L"--count", 1000);
  unique_socket s = Connect(static_cast<std::uint16_t>(Number(options, L"--port", 17998)));
  const std::string message(200, 'e');  // about the size of a small request
  std::vector<double> micros;
  char buffer[4096];
  const auto start = Clock::now();
  for (long i = 0; i < count && s; ++i) {
    const auto before = Clock::now();
    if (!SendAll(s.get(), message)) break;
    size_t got = 0;
    // TCP keeps no message boundaries: the 200 bytes may come back as 120 and then 80, so the
    // pieces are added up before the clock stops.
    while (got < message.size()) {
      const int n = ::recv(s.get(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
  }
  Report("tcp_echo_floor", 1, micros, std::chrono::duration<double>(Clock::now() - start).count());
  return 0;
}

// Runs either LogMessage or, with floor set, a bare open, write and close per line; comparing the
// two rates shows what LogMessage adds.
int Log(const std::map<std::wstring, std::wstring>& options, bool floor) {
  const long count = Number(options, L"--count", 10000);
  const std::wstring file = options.count(L"--file") ? options.at(L"--file") : std::wstring(L"bench.log");
  // Needed only for LogMessage, which takes no path; the floor opens the file by name itself.
  if (!floor) SetLogFilePath(file.c_str());
  long written = 0;
  const auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    if (floor) {
      // The same file work without the mutex and the size rule.
      FILE* f = nullptr;
      // Reopened for every line on purpose of the measurement: one open file for the whole loop
      // would leave out the cost being measured.
      if (::_wfopen_s(&f, file.c_str(), L"at") == 0 && f != nullptr) {
        std::fprintf(f, "12/16/26 10:00:00 user     engbench - BENCH > floor line %ld\n", i);
        std::fclose(f);
        ++written;
      }
    } else if (LogMessage("bench line %ld", i)) {
      ++written;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Only lines that were written count towards the rate. Median and p99 stay empty because single
  // lines are not timed.
  std::printf("%s,1,,,%.0f,%ld written\n", floor ? "log_floor" : "log_lines", written / seconds, written);
  return 0;
}

int MutexRoundTrip(const std::map<std::wstring, std::wstring>& options) {
  const long count = Number(options, L"--count", 5000);
  // FALSE leaves the mutex unowned at creation, so each pass takes and releases it exactly once.
  // "Local\" keeps the name within the logon session.
  unique_handle mutex(::CreateMutexW(nullptr, FALSE, L"Local\\engbench-mutex"));
  std::vector<double> micros;
  const auto start = Clock::now();
  for (long i = 0; i < count && mutex; ++i) {
    const auto before = Clock::now();
    // Any other result, such as the 2 second timeout, ends the run early, and the missing samples
    // make the exit code 1.
    if (::WaitForSingleObject(mutex.get(), 2000) != WAIT_OBJECT_0) break;
    ::ReleaseMutex(mutex.get());
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
  }
  Report("named_mutex_round_trip", 1, micros, std::chrono::duration<double>(Clock::now() - start).count());
  return micros.size() == static_cast<size_t>(count) ? 0 : 1;
}

int Command(const std::map<std::wstring, std::wstring>& options) {
  const long count = Number(options, L"--count", 20);
  // --exe is required, as there is no default program to run.
  const std::wstring exe = options.at(L"--exe");
  std::vector<double> micros;
  const auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    // A new key is made from the current time for each run, before the clock starts, so making it
    // is not part of the sample.
    const std::string key = engb::avcontrol::MakeKey(static_cast<std::int64_t>(std::time(nullptr)),
                                                     engb::avcontrol::kDefaultKeyAlphabet);
    std::wstring commandLine = L"\"" + exe + L"\" x status " + engb::WideFromUtf8(key);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    const auto before = Clock::now();
    // CreateProcessW may write to the command line buffer, so it gets the string's own modifiable
    // memory, built anew on each pass.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      continue;
    }
    unique_handle process(info.hProcess), thread(info.hThread);
    ::WaitForSingleObject(process.get(), 60000);
    // Starting from 1 keeps a run whose exit code cannot be read from passing as a success.
    DWORD code = 1;
    ::GetExitCodeProcess(process.get(), &code);
    // Only successful runs become samples. A process still running after the 60 seconds reports
    // STILL_ACTIVE (259), not 0, and is left out.
    if (code == 0) micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
  }
  Report("x_status_command", 1, micros, std::chrono::duration<double>(Clock::now() - start).count());
  return 0;
}

// The process of the service's window, with the given rights, and its window.
unique_handle ServiceProcess(DWORD rights, HWND* window) {
  *window = ::FindWindowW(nullptr, engb::bridge::kServiceWindowName);
  DWORD pid = 0;
  if (*window != nullptr) ::GetWindowThreadProcessId(*window, &pid);
  // An empty handle stands for both a window that was not found and a process that could not be
  // opened, so callers need one test.
  return unique_handle(pid != 0 ? ::OpenProcess(rights, FALSE, pid) : nullptr);
}

int StopService() {
  HWND window = nullptr;
  // The process is opened before the close message is posted: the handle then refers to it even if
  // it exits at once. SYNCHRONIZE is the right that waiting needs.
  unique_handle process = ServiceProcess(SYNCHRONIZE, &window);
  if (!process || !::PostMessageW(window, WM_CLOSE, 0, 0)) {
    std::fprintf(stderr, "the service process was not found\n");
    return 1;
  }
  // Success means that the process has ended, not merely that the message was posted; after 60
  // seconds without that the result is 1.
  return ::WaitForSingleObject(process.get(), 60000) == WAIT_OBJECT_0 ? 0 : 1;
}

int Rest(const std::map<std::wstring, std::wstring>& options) {
  HWND window = nullptr;
  // Reading times and the handle count needs the query right; the memory counters are read with
  // PROCESS_VM_READ as well.
  unique_handle process = ServiceProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, &window);
  if (!process) {
    std::fprintf(stderr, "the service process was not found\n");
    return 1;
  }
  const long idle = Number(options, L"--idle", 0);
  const double before = CpuMicros(process.get());
  if (idle > 0) ::Sleep(static_cast<DWORD>(idle * 1000));
  // The difference of two readings leaves out CPU time used before the interval; dividing by 1000
  // turns microseconds into milliseconds, so 4500 becomes 4.5.
  const double cpu = (CpuMicros(process.get()) - before) / 1000.0;
  // Memory and handles are read after the sleep and so describe the service at the end of the idle
  // time.
  PROCESS_MEMORY_COUNTERS_EX memory{};
  ::GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
  DWORD handles = 0;
  ::GetProcessHandleCount(process.get(), &handles);
  std::printf("service_private_kb,%ld,,,%llu,\n", idle, static_cast<unsigned long long>(memory.PrivateUsage / 1024));
  std::printf("service_handles,%ld,,,%lu,\n", idle, static_cast<unsigned long>(handles));
  // Without an idle interval the CPU difference says nothing, so the line is left out.
  if (idle > 0) std::printf("service_idle_cpu_ms,%ld,,,%.1f,\n", idle, cpu);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Exit code 2 marks a missing or unknown mode, apart from the 1 of a failed measurement.
  if (argc < 2) return 2;
  // Winsock has to be started before the first socket call. It is done here once for every mode,
  // including those that open no socket.
  WSADATA wsa;
  ::WSAStartup(MAKEWORD(2, 2), &wsa);
  const std::wstring mode = argv[1];
  const auto options = Options(argc, argv);
  if (mode == L"events") return Events(options);
  if (mode == L"plain") return Plain(options);
  if (mode == L"echo-server") return EchoServer(options);
  if (mode == L"echo") return Echo(options);
  if (mode == L"log") return Log(options, false);
  if (mode == L"log-floor") return Log(options, true);
  if (mode == L"command") return Command(options);
  if (mode == L"mutex") return MutexRoundTrip(options);
  if (mode == L"rest") return Rest(options);
  if (mode == L"stop") return StopService();
  return 2;
}
