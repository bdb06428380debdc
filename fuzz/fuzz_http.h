// The HTTP client of the fuzz targets: instead of a network, a queue of replies that a target
// fills before it runs the code under test. Every request takes the next reply in order; once the
// queue is empty a request fails as a refused connection would.
#pragma once

#include "http_client.h"

#include <deque>

namespace vq {

/// The replies the next requests receive, first in first out. Cleared by the target per input.
std::deque<HttpResponse>& fuzzHttpReplies();

}  // namespace vq
