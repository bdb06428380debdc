// How a command-line process takes its memory.
#pragma once

namespace vq {

/// Sets the C library's heap up for one load-and-exit command: call it first thing in
/// main, before anything is allocated. On glibc, allocations come from one heap that grows
/// in 64 MiB steps and keeps what is freed (no fresh pages for every tree and net list),
/// and the heap is offered to the kernel for huge pages. Elsewhere it does nothing. It
/// never fails: a refused setting simply leaves the C library's default.
void prepareProcessHeap();

}  // namespace vq
