/*
 * Two conveniences over httpRequest: a GET without a body, and a JSON POST whose header list is a
 * copy of the caller's with the content type appended last.
 */
#include "http_client.h"

namespace vq {

HttpResponse httpGet(const std::string& url, const std::vector<std::string>& headers, int timeoutSec) {
    return httpRequest("GET", url, std::string(), headers, timeoutSec);
}

HttpResponse httpPostJson(const std::string& url, const std::string& body, const std::vector<std::string>& headers,
                          int timeoutSec) {
    std::vector<std::string> withType = headers;
    withType.push_back("Content-Type: application/json");
    return httpRequest("POST", url, body, withType, timeoutSec);
}

}  // namespace vq
