/*
 * Stands in for the HTTP client: each httpRequest ignores its arguments, pops the front of the
 * static queue, and returns a refused-connection error once the queue is empty.
 */
#include "fuzz_http.h"

namespace vq {

std::deque<HttpResponse>& fuzzHttpReplies() {
    static std::deque<HttpResponse> replies;
    return replies;
}

HttpResponse httpRequest(const std::string&, const std::string&, const std::string&,
                         const std::vector<std::string>&, int) {
    std::deque<HttpResponse>& replies = fuzzHttpReplies();
    if (replies.empty()) {
        HttpResponse refused;
        refused.error = "request failed (curl error 7)";
        return refused;
    }
    HttpResponse next = std::move(replies.front());
    replies.pop_front();
    return next;
}

}  // namespace vq
