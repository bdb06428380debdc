// The test program's operator new: malloc, the new-handler when that fails (as the standard one
// calls it), and a switch per thread that makes every allocation fail (failing_allocations.h).
#include "failing_allocations.h"

#include <cstdlib>
#include <new>

namespace vqtest {
namespace {

thread_local bool tFail = false;
thread_local long tAllowed = 0;   // allocations that still succeed while tFail is set
thread_local long tFailures = 0;  // allocations failed on this thread so far

void* allocate(std::size_t n) {
    if (tFail) {
        if (tAllowed <= 0) {
            ++tFailures;
            throw std::bad_alloc();
        }
        --tAllowed;
    }
    for (;;) {
        if (void* p = std::malloc(n ? n : 1)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

FailingAllocations::FailingAllocations(long allowed)
    : before_(tFail), beforeAllowed_(tAllowed), failuresBefore_(tFailures) {
    tFail = true;
    tAllowed = allowed;
}
FailingAllocations::~FailingAllocations() {
    tFail = before_;
    tAllowed = beforeAllowed_;
}

bool FailingAllocations::failed() const { return tFailures != failuresBefore_; }

bool allocationsFail() { return tFail; }

}  // namespace vqtest

namespace {

void* allocateOrNull(std::size_t n) noexcept {
    try {
        return vqtest::allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Every form that pairs with the delete below (the aligned ones keep the library's own pair).
void* operator new(std::size_t n) { return vqtest::allocate(n); }
void* operator new[](std::size_t n) { return vqtest::allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocateOrNull(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocateOrNull(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
