#include "memory_reserve.h"

#include <cstddef>
#include <new>

namespace vq {
namespace {

constexpr std::size_t kReserveBytes = std::size_t{16} << 20;
char* g_reserve = nullptr;  // armed by the main thread; freed by whichever allocation fails first

void releaseReserveAndFail() {
    delete[] g_reserve;
    g_reserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

void armMemoryReserve() noexcept {
    if (g_reserve) return;
    g_reserve = new (std::nothrow) char[kReserveBytes];
    if (g_reserve) std::set_new_handler(releaseReserveAndFail);
}

}  // namespace vq
