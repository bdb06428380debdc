// Memory running out on demand: while a FailingAllocations object lives, every operator new on
// the thread that made it throws std::bad_alloc, as it would with the heap exhausted. Other
// threads allocate as usual. The test program's operator new (failing_allocations.cpp) otherwise
// behaves like the standard one, new-handler included.
#pragma once

namespace vqtest {

class FailingAllocations {
public:
    FailingAllocations();
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

private:
    bool before_;
};

/// True while allocations fail on this thread.
bool allocationsFail();

}  // namespace vqtest
