#include "process_heap.h"

// First, for __GLIBC__: the C library names itself only in its own headers.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it with EINVAL
#endif
#endif

namespace vq {

#if defined(__GLIBC__)
namespace {
void* heapFiller = nullptr;  // kept for the life of the process
}  // namespace
#endif

// A command loads one design and ends, and touching fresh memory page by page costs it more
// than its parsing. So every allocation is taken from one heap that grows in large steps and
// keeps what is freed (one sheet file's tree is reused for the next), and the kernel may back
// that heap with huge pages, one fault per 2 MiB instead of one per 4 KiB.
void prepareProcessHeap(std::size_t heapStep) {
#if defined(__GLIBC__)
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    constexpr std::size_t kMaxStep = std::size_t{512} << 20;
    const std::size_t step = heapStep < kHugePage ? kHugePage : heapStep > kMaxStep ? kMaxStep : heapStep;
    // Freed memory is kept up to twice the step (at least 256 MiB), so a heap that grew by
    // a step never shrinks back.
    const std::size_t keep = step * 2 > (std::size_t{256} << 20) ? step * 2 : std::size_t{256} << 20;
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(keep));
    mallopt(M_TOP_PAD, static_cast<int>(step));
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* volatile block = std::malloc(1 << 20);  // grows the heap by a step, untouched until used
    std::free(block);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t first = (before + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = after & ~(kHugePage - 1);
    if (last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // The stretch of the heap below its first 2 MiB boundary cannot take huge pages, and it
    // lies wherever the system started the heap: up to 2 MiB that would fault page by page.
    // A block that is never used covers it (untouched, it costs no memory), so that what is
    // allocated next starts at the boundary.
    void* probe = std::malloc(1);
    const auto next = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    constexpr std::uintptr_t kChunkOverhead = 32;
    if (first > next + kChunkOverhead) {
        heapFiller = std::malloc(first - next - kChunkOverhead);
    }
#else
    (void)heapStep;
#endif
}

void prefaultMemory(void* data, std::size_t bytes) {
#if defined(__GLIBC__)
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
    if (bytes >= 2 * kPage && last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace vq
