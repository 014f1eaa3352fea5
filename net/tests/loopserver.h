// A small HTTP-ish server on 127.0.0.1 for the tests, run in a thread since
// the client blocks. Each connection is answered by the next behaviour of
// its script; every wait is bounded so a failing test cannot hang.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vendrika::test {

enum class Answer {
  Page,     // reads the request, sends the reply, closes
  Silent,   // reads the request, closes without a word
  Reset,    // reads the request, resets the connection
  Slow,     // reads the request, then waits for the client to give up
  Pause,    // sends the first half of the reply, waits 1.5 s, sends the rest
  Listen,   // reads until the client closes (for plain socket tests)
  Trickle,  // reads the request, then sends the reply a byte every 50 ms
            // (for at most 8 s; ends once the client has gone or the test is done)
};

class LoopServer {
 public:
  explicit LoopServer(std::vector<Answer> script, std::string reply = std::string())
      : LoopServer(script, std::vector<std::string>(script.size(), reply)) {}
  // One reply for each connection of the script.
  LoopServer(std::vector<Answer> script, std::vector<std::string> replies)
      : script_(std::move(script)), replies_(std::move(replies)) {
    replies_.resize(script_.size());
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd_, 4);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~LoopServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  int port() const { return port_; }
  // What each connection sent, in order.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
  }
  int connections() {
    std::lock_guard<std::mutex> g(lock_);
    return int(requests_.size());
  }

  // A port on which nothing listens (a connection there is refused).
  static int deadport() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
  }

 private:
  static bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }

  // Reads a request: the header up to its empty line and a body of the
  // length it names; for Listen, everything until the client closes.
  static std::string readrequest(int fd, bool toend) {
    std::string got;
    char buf[4096];
    for (int rounds = 0; rounds < 2000; ++rounds) {
      if (!readable(fd, 10000)) break;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, size_t(n));
      if (toend) continue;
      size_t end = got.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      size_t body = 0, cl = got.find("Content-Length: ");
      if (cl != std::string::npos && cl < end) body = size_t(std::atoi(got.c_str() + cl + 16));
      if (got.size() >= end + 4 + body) break;
    }
    return got;
  }

  static void sendall(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += size_t(n);
    }
  }

  void run() {
    for (size_t k = 0; k < script_.size() && !stop_;) {
      if (!readable(fd_, 100)) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      Answer a = script_[k];
      const std::string& reply = replies_[k++];
      std::string req = readrequest(c, a == Answer::Listen);
      {
        std::lock_guard<std::mutex> g(lock_);
        requests_.push_back(req);
      }
      switch (a) {
        case Answer::Page:
        case Answer::Listen:
          sendall(c, reply);
          break;
        case Answer::Silent:
          break;
        case Answer::Reset: {
          linger l{1, 0};
          ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
          break;
        }
        case Answer::Slow:
          // Answers nothing for longer than the client waits (bounded;
          // ends early once the test is done with the server).
          for (int i = 0; i < 60 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          break;
        case Answer::Trickle:
          for (size_t i = 0; i < reply.size() && i < 160 && !stop_; ++i) {
            if (::send(c, reply.data() + i, 1, MSG_NOSIGNAL) != 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          break;
        case Answer::Pause:
          sendall(c, reply.substr(0, reply.size() / 2));
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
          sendall(c, reply.substr(reply.size() / 2));
          break;
      }
      ::close(c);
    }
  }

  std::vector<Answer> script_;
  std::vector<std::string> replies_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace vendrika::test
