// How a command-line process takes its memory.
#pragma once

#include <cstddef>

namespace vq {

/// Sets the C library's heap up for one load-and-exit command: call it first thing in
/// main, before anything is allocated. On glibc, allocations come from one heap that grows
/// in steps of `heapStep` (2 to 512 MiB) and keeps what is freed (no fresh pages for every
/// tree and net list), and the first step is offered to the kernel for huge pages: a program
/// that knows it needs more (a benchmark) asks for a larger step. Elsewhere it does nothing.
/// It never fails: a refused setting simply leaves the C library's default.
void prepareProcessHeap(std::size_t heapStep = std::size_t{64} << 20);

/// Backs the memory [data, data + bytes), about to be written, with pages in one call rather
/// than one page fault per page (Linux 5.14 and later: MADV_POPULATE_WRITE on the whole pages
/// inside the range). For large fresh buffers. Elsewhere, or when the system refuses, it does
/// nothing and the pages come as they are first touched; the memory's content is never changed.
void prefaultMemory(void* data, std::size_t bytes);

}  // namespace vq
