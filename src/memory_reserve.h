// A block of memory held back while the program works and given back the moment an allocation
// fails, so that what runs while that failure unwinds (destructors of large values, the one-line
// report, a message box) has room of its own.
#pragma once

namespace vq {

/// Sets the reserve aside (16 MB) and installs the allocation-failure handler that frees it and
/// throws std::bad_alloc. Does nothing while a reserve is held; call it again after a failure
/// has been handled to re-arm it. When the reserve itself cannot be had, nothing is installed.
void armMemoryReserve() noexcept;

}  // namespace vq
