// A real HTTP/1.1 server for the tests of the HTTP client and of everything above it. It
// listens on 127.0.0.1 on a free port in a thread of the test process and answers each request
// with the next scripted reply (in order), recording every request it received. Each connection
// carries one request and is closed after the reply. Nothing but 127.0.0.1 is ever bound.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vqtest {

/// One request as it arrived on the socket.
struct ReceivedRequest {
    std::string method;
    std::string target;                ///< the request target as sent, e.g. "/v1/chat/completions"
    std::vector<std::string> headers;  ///< whole header lines in arrival order, without line ends
    std::string body;

    /// The value of the first header named `name` (any case), trimmed; empty when absent.
    std::string header(const std::string& name) const;
    /// The names of the header lines, in order.
    std::vector<std::string> headerNames() const;
};

/// What the server sends for one request.
struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    int delayMs = 0;  ///< wait this long before answering (a stopping server stops waiting)
};

class HttpTestServer {
public:
    /// Binds 127.0.0.1 on a free port and starts answering; port() is 0 when that failed.
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:" + port.
    std::string baseUrl() const;
    /// Queues the reply to the next request not yet answered. Unscripted requests get a 599
    /// with the body "no scripted reply", so a test never waits for a missing script.
    void push(const ScriptedReply& reply);
    /// Every request received so far, in order.
    std::vector<ReceivedRequest> requests() const;

private:
    void serve();
    void handle(long long client);

    long long listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<ScriptedReply> replies_;
    std::vector<ReceivedRequest> received_;
    std::thread thread_;
};

/// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int unusedPort();

}  // namespace vqtest
