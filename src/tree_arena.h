// Memory of the parsed trees (S-expression and XML): a few large blocks, handed out in order and
// freed all at once, so that building a tree costs a handful of allocations however many nodes it
// has. Only trivially copyable, trivially destructible records are placed in it.
//
// Private to the tree readers (sexpr.cpp, xml.cpp); nothing else includes it.
#pragma once

#include "process_heap.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

namespace vq {

class TreeArena {
public:
    TreeArena() = default;

    /// Sizes the blocks for a tree read from `textBytes` of text: an eighth of the text each
    /// (4 KiB to 1 MiB), so that the unused end of the last block stays small beside the tree.
    void sizeFor(std::size_t textBytes) {
        const std::size_t size = textBytes / 8;
        block_ = size < kSmallestBlock ? kSmallestBlock : size > kLargestBlock ? kLargestBlock : size;
        block_ = (block_ + kAlign - 1) & ~(kAlign - 1);
    }
    TreeArena(const TreeArena&) = delete;
    TreeArena& operator=(const TreeArena&) = delete;
    ~TreeArena() {
        for (void* block : blocks_) std::free(block);
    }

    /// Room for `count` records of type T side by side; throws std::bad_alloc when memory runs out.
    /// The memory lives as long as the arena and is not initialised.
    template <typename T>
    T* place(std::size_t count) {
        static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                      "the arena never runs constructors or destructors");
        static_assert(alignof(T) <= kAlign, "records are aligned to at most 16 bytes");
        if (count > (static_cast<std::size_t>(-1) - kAlign) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(take(count * sizeof(T)));
    }

    /// Heap bytes held (blocks and their list).
    std::size_t bytes() const { return bytes_ + blocks_.capacity() * sizeof(void*); }

private:
    static constexpr std::size_t kAlign = 16;
    static constexpr std::size_t kSmallestBlock = 4096;
    static constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

    void* take(std::size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (size > free_) {
            // A request larger than a block gets a block of its own and leaves the current one
            // in use.
            if (size > block_) return allocate(size);
            cursor_ = static_cast<char*>(allocate(block_));
            free_ = block_;
        }
        char* at = cursor_;
        cursor_ += size;
        free_ -= size;
        return at;
    }

    void* allocate(std::size_t size) {
        blocks_.reserve(blocks_.size() + 1);
        void* block = std::malloc(size ? size : 1);
        if (!block) throw std::bad_alloc();
        prefaultMemory(block, size);  // the block is filled from its start: back it in one call
        blocks_.push_back(block);
        bytes_ += size;
        return block;
    }

    std::vector<void*> blocks_;
    char* cursor_ = nullptr;
    std::size_t free_ = 0;
    std::size_t block_ = kSmallestBlock;
    std::size_t bytes_ = 0;
};

}  // namespace vq
