// The HTTP client on libcurl (every platform but Windows). It goes through the same stages as
// the WinINet client and reports the same texts; the send failure carries curl's code.
#ifndef _WIN32

#include "http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <climits>
#include <memory>

namespace vq {

namespace {

constexpr size_t kHostBuffer = 256;   // a host must be shorter than this, as on Windows
constexpr size_t kPathBuffer = 2048;  // the path with its query must be shorter than this

struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlFree>;

/// One part of a split URL; false when the URL has no such part.
bool urlPart(CURLU* u, CURLUPart part, std::string& out) {
    char* p = nullptr;
    if (curl_url_get(u, part, &p, 0) != CURLUE_OK || !p) return false;
    out = p;
    curl_free(p);
    return true;
}

/// Splits `url` the way the Windows client does: scheme http or https, a host and a path (with
/// its query) that fit the same buffers. A user name or password in the URL is dropped, as the
/// Windows client never uses them. Null when the URL does not split.
UrlPtr splitUrl(const std::string& url) {
    UrlPtr u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
    std::string scheme, host, path, query;
    if (!urlPart(u.get(), CURLUPART_SCHEME, scheme) || (scheme != "http" && scheme != "https")) return nullptr;
    if (!urlPart(u.get(), CURLUPART_HOST, host) || host.empty() || host.size() >= kHostBuffer) return nullptr;
    urlPart(u.get(), CURLUPART_PATH, path);
    if (urlPart(u.get(), CURLUPART_QUERY, query)) path += "?" + query;
    if (path.size() >= kPathBuffer) return nullptr;
    curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
    return u;
}

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

/// The wait for data in either direction, measured from the last byte that moved: WinINet's
/// send and receive time-outs. (curl's own low-speed limit averages over several seconds, so
/// a quickly sent request body would hide a silent server.)
struct IdleWatch {
    std::chrono::steady_clock::duration limit;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t moved = 0;
    bool expired = false;
};

int watchIdle(void* data, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* watch = static_cast<IdleWatch*>(data);
    const auto now = std::chrono::steady_clock::now();
    if (downloaded + uploaded != watch->moved) {
        watch->moved = downloaded + uploaded;
        watch->lastActivity = now;
        return 0;
    }
    if (now - watch->lastActivity < watch->limit) return 0;
    watch->expired = true;
    return 1;  // stops the transfer
}

/// libcurl's process-wide start, once, before the first handle (thread-safe local static).
bool curlReady() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

}  // namespace

HttpResponse httpRequest(const std::string& method, const std::string& url, const std::string& body,
                         const std::vector<std::string>& headers, int timeoutSec) {
    HttpResponse r;
    UrlPtr parsed = splitUrl(url);
    if (!parsed) {
        r.error = "bad URL: " + url;
        return r;
    }
    std::unique_ptr<CURL, EasyFree> curl(curlReady() ? curl_easy_init() : nullptr);
    if (!curl) {
        r.error = "InternetOpen failed";
        return r;
    }

    // The caller's lines in order; "Expect:" keeps curl from waiting for "100 Continue" first.
    std::unique_ptr<curl_slist, ListFree> list;
    for (const std::string& h : headers) {
        curl_slist* grown = curl_slist_append(list.get(), h.c_str());
        if (!grown) {
            r.error = "HttpOpenRequest failed";
            return r;
        }
        list.release();
        list.reset(grown);
    }
    if (curl_slist* grown = curl_slist_append(list.get(), "Expect:")) {
        list.release();
        list.reset(grown);
    }

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_CURLU, parsed.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);  // WinINet follows redirects too
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Velloquin/1.0");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    if (method == "GET" && body.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST" || !body.empty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        }
    }

    // Connecting, and every wait for sending or receiving, each get the whole time-out (as
    // WinINet's three time-outs). 0 or less leaves them all unlimited.
    const long seconds = timeoutSec > 0 ? static_cast<long>(timeoutSec) : 0L;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, seconds);
    IdleWatch idle{std::chrono::seconds(seconds)};
    if (seconds > 0) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, watchIdle);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &idle);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);

    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_ABORTED_BY_CALLBACK && idle.expired) rc = CURLE_OPERATION_TIMEDOUT;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK && status == 0) {
        r.body.clear();
        r.error = "request failed (curl error " + std::to_string(static_cast<int>(rc)) + ")";
        return r;
    }
    // A failure after the status line arrived cuts the body short, as a failed read does on Windows.
    r.status = status > 0 && status <= INT_MAX ? static_cast<int>(status) : 0;
    return r;
}

}  // namespace vq

#endif  // !_WIN32
