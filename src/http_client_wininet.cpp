// The HTTP client on WinINet (Windows). Each call opens its own Internet, connection and request
// handles and closes every one it opened before returning.
#ifdef _WIN32

#include "http_client.h"

#include <windows.h>
#include <wininet.h>

#include <climits>

namespace vq {

namespace {

constexpr DWORD kHostBuffer = 256;
constexpr DWORD kPathBuffer = 2048;
constexpr DWORD kReadBuffer = 8192;
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;

/// Closes a WinINet handle when it goes out of scope (request, connection, Internet: the
/// reverse of opening, so the declaration order gives the closing order).
struct InetHandle {
    HINTERNET h = nullptr;
    explicit InetHandle(HINTERNET handle) : h(handle) {}
    InetHandle(const InetHandle&) = delete;
    InetHandle& operator=(const InetHandle&) = delete;
    ~InetHandle() {
        if (h) InternetCloseHandle(h);
    }
};

/// The receive, send and connect time-outs on one handle. Wine only honours them on the request
/// handle, Windows on either; results are not checked.
void setTimeouts(HINTERNET h, int timeoutSec) {
    long long ms = static_cast<long long>(timeoutSec) * 1000;
    if (ms < 0) ms = 0;
    if (ms > static_cast<long long>(ULONG_MAX)) ms = ULONG_MAX;
    DWORD value = static_cast<DWORD>(ms);
    for (DWORD option : {DWORD{INTERNET_OPTION_RECEIVE_TIMEOUT}, DWORD{INTERNET_OPTION_SEND_TIMEOUT},
                         DWORD{INTERNET_OPTION_CONNECT_TIMEOUT}})
        InternetSetOptionA(h, option, &value, sizeof value);
}

}  // namespace

HttpResponse httpRequest(const std::string& method, const std::string& url, const std::string& body,
                         const std::vector<std::string>& headers, int timeoutSec) {
    HttpResponse r;

    char host[kHostBuffer] = {};
    char path[kPathBuffer] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = kHostBuffer;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = kPathBuffer;
    // Only http and https are requests this client can make; any other scheme is a bad URL.
    if (!InternetCrackUrlA(url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) || host[0] == '\0') {
        r.error = "bad URL: " + url;
        return r;
    }

    InetHandle inet(InternetOpenA("Velloquin/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!inet.h) {
        r.error = "InternetOpen failed";
        return r;
    }
    setTimeouts(inet.h, timeoutSec);

    InetHandle connection(
        InternetConnectA(inet.h, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.h) {
        r.error = std::string("cannot connect to ") + host;
        return r;
    }

    DWORD flags = kRequestFlags;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    InetHandle request(HttpOpenRequestA(connection.h, method.c_str(), path, nullptr, nullptr, nullptr, flags, 0));
    if (!request.h) {
        r.error = "HttpOpenRequest failed";
        return r;
    }
    setTimeouts(request.h, timeoutSec);

    std::string block;
    for (const std::string& h : headers) block += h + "\r\n";
    const BOOL sent = HttpSendRequestA(request.h, block.c_str(), static_cast<DWORD>(block.size()),
                                       body.empty() ? nullptr : const_cast<char*>(body.data()),
                                       static_cast<DWORD>(body.size()));
    if (!sent) {
        r.error = "request failed (WinINet error " + std::to_string(GetLastError()) + ")";
        return r;
    }

    DWORD status = 0;
    DWORD size = sizeof status;
    if (HttpQueryInfoA(request.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        r.status = static_cast<int>(status);
    char buffer[kReadBuffer];
    DWORD got = 0;
    while (InternetReadFile(request.h, buffer, kReadBuffer, &got) && got > 0) r.body.append(buffer, got);
    return r;
}

}  // namespace vq

#endif  // _WIN32
