// Memory running out on demand: while a FailingAllocations object lives, every operator new on
// the thread that made it, after the first `allowed` ones, throws std::bad_alloc, as it would with
// the heap exhausted. Other threads allocate as usual. Trying every `allowed` from 0 up until
// nothing failed runs out of memory at each allocation of a piece of code in turn. The test program's operator new (failing_allocations.cpp) otherwise
// behaves like the standard one, new-handler included.
#pragma once

namespace vqtest {

class FailingAllocations {
public:
    explicit FailingAllocations(long allowed = 0);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    /// True when an allocation has failed since this object was made.
    bool failed() const;

private:
    bool before_;
    long beforeAllowed_;
    long failuresBefore_;
};

/// True while allocations fail on this thread.
bool allocationsFail();

}  // namespace vqtest
