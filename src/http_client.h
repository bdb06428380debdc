// A small synchronous HTTP client: one call sends one request and returns the
// status code and the whole response body, or one transport error text.
//
// Windows uses WinINet, other platforms libcurl (opened by the first request,
// so a command that sends none never loads it); both go through the same
// stages and report the same texts for them:
//   "bad URL: " + url                   the URL does not split (no http/https scheme, host of
//                                       256 bytes or more, path of 2048 bytes or more)
//   "InternetOpen failed"               no client session could be made
//   "cannot connect to " + host         no connection handle (WinINet only)
//   "HttpOpenRequest failed"            no request could be made
//   "request failed (WinINet error N)"  sending failed: refused, no route, time-out, TLS...
//   "request failed (curl error N)"     the same on libcurl, with curl's code
// A response of any status is not an error here: `error` stays empty and the caller reads
// `status` and `body`. A body cut short after the status line ends the body without an error.
//
// The system's proxy configuration is used. The time-out applies, in whole seconds, to
// connecting, to sending and to each wait for received data. Nothing is retried, cached or
// kept between calls, and header lines are never written anywhere but to the server.
// Calls on different threads are independent.
#pragma once

#include <string>
#include <vector>

namespace vq {

/// The outcome of one request.
struct HttpResponse {
    int status = 0;     ///< the HTTP status code; 0 when no response was obtained
    std::string body;   ///< the response body as received; empty on a transport error
    std::string error;  ///< empty when a response arrived (whatever its status), else one text
};

/// Sends `method` (as written, e.g. "GET", "POST") to the absolute http or https `url` with
/// `body` (none at all when empty) and the whole header lines `headers` (no line ends), in
/// order. `timeoutSec` is the time-out in seconds. Never throws.
HttpResponse httpRequest(const std::string& method, const std::string& url, const std::string& body,
                         const std::vector<std::string>& headers, int timeoutSec);

/// httpRequest with "GET" and no body.
HttpResponse httpGet(const std::string& url, const std::vector<std::string>& headers, int timeoutSec);

/// httpRequest with "POST", `body`, and a copy of `headers` with "Content-Type: application/json"
/// appended as the last line.
HttpResponse httpPostJson(const std::string& url, const std::string& body, const std::vector<std::string>& headers,
                          int timeoutSec);

}  // namespace vq
