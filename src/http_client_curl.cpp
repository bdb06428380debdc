// The HTTP client on libcurl (every platform but Windows). It goes through the same stages as
// the WinINet client and reports the same texts; the send failure carries curl's code.
//
// libcurl is opened on the first request, not linked: with its TLS, compression and
// authentication libraries it is some thirty shared objects, and mapping and relocating them
// at every start cost each command several times more than reading a design. Only --ask sends
// requests, so every other command never loads them.
#ifndef _WIN32

#include "http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <chrono>
#include <climits>
#include <memory>

namespace vq {

namespace {

/// The libcurl functions this client calls, looked up once in the shared library.
struct CurlApi {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    CURLU* (*url)() = nullptr;
    void (*urlCleanup)(CURLU*) = nullptr;
    CURLUcode (*urlSet)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    CURLUcode (*urlGet)(const CURLU*, CURLUPart, char**, unsigned int) = nullptr;
    void (*free)(void*) = nullptr;
    bool ok = false;
};

template <typename F>
bool lookUp(void* library, const char* name, F& target) {
    target = reinterpret_cast<F>(dlsym(library, name));
    return target != nullptr;
}

/// libcurl opened and started, once per process (thread-safe local static); `ok` false when the
/// library or one of its functions is missing or its start failed. It stays loaded until exit.
const CurlApi& curl() {
    static const CurlApi api = [] {
        CurlApi a;
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return a;
        a.ok = lookUp(lib, "curl_global_init", a.globalInit) && lookUp(lib, "curl_easy_init", a.easyInit) &&
               lookUp(lib, "curl_easy_cleanup", a.easyCleanup) && lookUp(lib, "curl_easy_setopt", a.easySetopt) &&
               lookUp(lib, "curl_easy_perform", a.easyPerform) && lookUp(lib, "curl_easy_getinfo", a.easyGetinfo) &&
               lookUp(lib, "curl_slist_append", a.slistAppend) &&
               lookUp(lib, "curl_slist_free_all", a.slistFreeAll) && lookUp(lib, "curl_url", a.url) &&
               lookUp(lib, "curl_url_cleanup", a.urlCleanup) && lookUp(lib, "curl_url_set", a.urlSet) &&
               lookUp(lib, "curl_url_get", a.urlGet) && lookUp(lib, "curl_free", a.free);
        a.ok = a.ok && a.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return a;
    }();
    return api;
}

constexpr size_t kHostBuffer = 256;   // a host must be shorter than this, as on Windows
constexpr size_t kPathBuffer = 2048;  // the path with its query must be shorter than this

struct UrlFree {
    void operator()(CURLU* u) const { curl().urlCleanup(u); }
};
struct EasyFree {
    void operator()(CURL* c) const { curl().easyCleanup(c); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl().slistFreeAll(l); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlFree>;

/// One part of a split URL; false when the URL has no such part.
bool urlPart(CURLU* u, CURLUPart part, std::string& out) {
    char* p = nullptr;
    if (curl().urlGet(u, part, &p, 0) != CURLUE_OK || !p) return false;
    out = p;
    curl().free(p);
    return true;
}

/// Splits `url` the way the Windows client does: scheme http or https, a host and a path (with
/// its query) that fit the same buffers. A user name or password in the URL is dropped, as the
/// Windows client never uses them. Null when the URL does not split.
UrlPtr splitUrl(const std::string& url) {
    UrlPtr u(curl().url());
    if (!u || curl().urlSet(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
    std::string scheme, host, path, query;
    if (!urlPart(u.get(), CURLUPART_SCHEME, scheme) || (scheme != "http" && scheme != "https")) return nullptr;
    if (!urlPart(u.get(), CURLUPART_HOST, host) || host.empty() || host.size() >= kHostBuffer) return nullptr;
    urlPart(u.get(), CURLUPART_PATH, path);
    if (urlPart(u.get(), CURLUPART_QUERY, query)) path += "?" + query;
    if (path.size() >= kPathBuffer) return nullptr;
    curl().urlSet(u.get(), CURLUPART_USER, nullptr, 0);
    curl().urlSet(u.get(), CURLUPART_PASSWORD, nullptr, 0);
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

}  // namespace

HttpResponse httpRequest(const std::string& method, const std::string& url, const std::string& body,
                         const std::vector<std::string>& headers, int timeoutSec) {
    HttpResponse r;
    const CurlApi& api = curl();
    if (!api.ok) {
        r.error = "InternetOpen failed";
        return r;
    }
    UrlPtr parsed = splitUrl(url);
    if (!parsed) {
        r.error = "bad URL: " + url;
        return r;
    }
    std::unique_ptr<CURL, EasyFree> easy(api.easyInit());
    if (!easy) {
        r.error = "InternetOpen failed";
        return r;
    }

    // The caller's lines in order; "Expect:" keeps curl from waiting for "100 Continue" first.
    std::unique_ptr<curl_slist, ListFree> list;
    for (const std::string& h : headers) {
        curl_slist* grown = api.slistAppend(list.get(), h.c_str());
        if (!grown) {
            r.error = "HttpOpenRequest failed";
            return r;
        }
        list.release();
        list.reset(grown);
    }
    if (curl_slist* grown = api.slistAppend(list.get(), "Expect:")) {
        list.release();
        list.reset(grown);
    }

    CURL* c = easy.get();
    api.easySetopt(c, CURLOPT_CURLU, parsed.get());
    api.easySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easySetopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);  // WinINet follows redirects too
    api.easySetopt(c, CURLOPT_MAXREDIRS, 10L);
    api.easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(c, CURLOPT_USERAGENT, "Velloquin/1.0");
    api.easySetopt(c, CURLOPT_HTTPHEADER, list.get());
    if (method == "GET" && body.empty()) {
        api.easySetopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        if (method != "POST") api.easySetopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST" || !body.empty()) {
            api.easySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            api.easySetopt(c, CURLOPT_POSTFIELDS, body.data());
        }
    }

    // Connecting, and every wait for sending or receiving, each get the whole time-out (as
    // WinINet's three time-outs). 0 or less leaves them all unlimited.
    const long seconds = timeoutSec > 0 ? static_cast<long>(timeoutSec) : 0L;
    api.easySetopt(c, CURLOPT_CONNECTTIMEOUT, seconds);
    IdleWatch idle{std::chrono::seconds(seconds)};
    if (seconds > 0) {
        api.easySetopt(c, CURLOPT_XFERINFOFUNCTION, watchIdle);
        api.easySetopt(c, CURLOPT_XFERINFODATA, &idle);
        api.easySetopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    api.easySetopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    api.easySetopt(c, CURLOPT_WRITEDATA, &r.body);

    CURLcode rc = api.easyPerform(c);
    if (rc == CURLE_ABORTED_BY_CALLBACK && idle.expired) rc = CURLE_OPERATION_TIMEDOUT;
    long status = 0;
    api.easyGetinfo(c, CURLINFO_RESPONSE_CODE, &status);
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
