#include "http_test_server.h"

#include <chrono>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
#endif

namespace vqtest {

namespace {

#ifdef _WIN32
constexpr Socket kNoSocket = INVALID_SOCKET;
void closeSocket(Socket s) { closesocket(s); }
bool socketsReady() {
    static const bool ok = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ok;
}
#else
constexpr Socket kNoSocket = -1;
void closeSocket(Socket s) { close(s); }
bool socketsReady() { return true; }
#endif

Socket toSocket(long long s) { return static_cast<Socket>(s); }

/// Waits up to `ms` for `s` to become readable.
bool readable(Socket s, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tv) > 0;
}

/// A TCP socket bound to 127.0.0.1 on a free port; kNoSocket on failure.
Socket bindLoopback(int& port) {
    port = 0;
    if (!socketsReady()) return kNoSocket;
    Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket) return kNoSocket;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        closeSocket(s);
        return kNoSocket;
    }
    port = ntohs(addr.sin_port);
    return s;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

void sendAll(Socket s, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const int n = send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

std::string ReceivedRequest::header(const std::string& name) const {
    const std::string want = lower(name);
    for (const std::string& line : headers) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && lower(trimmed(line.substr(0, colon))) == want)
            return trimmed(line.substr(colon + 1));
    }
    return std::string();
}

std::vector<std::string> ReceivedRequest::headerNames() const {
    std::vector<std::string> names;
    for (const std::string& line : headers) names.push_back(trimmed(line.substr(0, line.find(':'))));
    return names;
}

HttpTestServer::HttpTestServer() {
    Socket s = bindLoopback(port_);
    if (s == kNoSocket) return;
    if (listen(s, 16) != 0) {
        closeSocket(s);
        port_ = 0;
        return;
    }
    listener_ = static_cast<long long>(s);
    thread_ = std::thread([this] { serve(); });
}

HttpTestServer::~HttpTestServer() {
    stopping_ = true;
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (listener_ != -1) closeSocket(toSocket(listener_));
}

std::string HttpTestServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpTestServer::push(const ScriptedReply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back(reply);
}

std::vector<ReceivedRequest> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void HttpTestServer::serve() {
    const Socket listener = toSocket(listener_);
    while (!stopping_) {
        if (!readable(listener, 50)) continue;
        Socket client = accept(listener, nullptr, nullptr);
        if (client == kNoSocket) continue;
        handle(static_cast<long long>(client));
        closeSocket(client);
    }
}

void HttpTestServer::handle(long long clientHandle) {
    const Socket client = toSocket(clientHandle);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t wanted = 0;
    char buf[8192];
    // Read the head, then as much body as Content-Length announces.
    while (!stopping_ && std::chrono::steady_clock::now() < giveUp) {
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted) break;
        if (!readable(client, 50)) continue;
        const int n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        if (data[0] < 'A' || data[0] > 'Z') return;  // not HTTP (e.g. a TLS hello): hang up at once
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            ReceivedRequest probe;
            size_t start = data.find("\r\n") + 2;
            while (start < headerEnd) {
                size_t end = data.find("\r\n", start);
                probe.headers.push_back(data.substr(start, end - start));
                start = end + 2;
            }
            const std::string length = probe.header("Content-Length");
            wanted = length.empty() ? 0 : static_cast<size_t>(std::stoul(length));
        }
    }
    if (headerEnd == std::string::npos) return;

    ReceivedRequest req;
    const size_t lineEnd = data.find("\r\n");
    const std::string requestLine = data.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.find(' ', sp1 + 1);
    req.method = requestLine.substr(0, sp1);
    req.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t start = lineEnd + 2;
    while (start < headerEnd) {
        size_t end = data.find("\r\n", start);
        req.headers.push_back(data.substr(start, end - start));
        start = end + 2;
    }
    req.body = data.substr(headerEnd + 4, wanted);

    ScriptedReply reply;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        received_.push_back(req);
        if (replies_.empty()) {
            reply.status = 599;
            reply.body = "no scripted reply";
            reply.contentType = "text/plain";
        } else {
            reply = replies_.front();
            replies_.pop_front();
        }
        if (reply.delayMs > 0)
            wake_.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return stopping_.load(); });
    }
    if (stopping_) return;
    sendAll(client, "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                        "\r\nContent-Type: " + reply.contentType +
                        "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                        "\r\nConnection: close\r\n\r\n" + reply.body);
#ifdef _WIN32
    shutdown(client, SD_SEND);
#else
    shutdown(client, SHUT_WR);
#endif
    // Let the client read everything before the socket closes.
    const auto drainUntil = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!stopping_ && std::chrono::steady_clock::now() < drainUntil) {
        if (!readable(client, 50)) continue;
        if (recv(client, buf, sizeof buf, 0) <= 0) break;
    }
}

int unusedPort() {
    int port = 0;
    Socket s = bindLoopback(port);
    if (s != kNoSocket) closeSocket(s);
    return port;
}

}  // namespace vqtest
