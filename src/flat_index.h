// A compact map from a hashable key to an int, used where the connectivity builder and the
// geometry index make hundreds of thousands of look-ups per load. Header-only: the keys are
// small structs of each user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

/// A 64-bit finaliser that spreads every input bit over the whole result.
inline std::uint64_t mix64(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

/// Key -> int map with open addressing and linear probing. The probe table holds only a hash
/// tag and an entry number (8 bytes a slot); keys and values sit densely in insertion order,
/// which is also the order forEach visits them in. `Hash()(key)` gives a 64-bit hash.
template <class Key, class Hash>
class FlatIndex {
public:
    /// An empty map with room for about `expected` keys.
    explicit FlatIndex(size_t expected) {
        keys_.reserve(expected);
        values_.reserve(expected);
        rehash(capacityFor(expected));
    }

    /// The value stored under `key`; when there is none, `make()` is stored and returned.
    template <class Make>
    int findOrAdd(const Key& key, Make make) {
        std::uint32_t tag = 0;
        const size_t i = probe(key, tag);
        if (slots_[i].entry >= 0) return values_[static_cast<size_t>(slots_[i].entry)];
        const int value = make();
        slots_[i] = Slot{tag, static_cast<int>(keys_.size())};
        keys_.push_back(key);
        values_.push_back(value);
        if (keys_.size() * 4 > slots_.size() * 3) rehash(slots_.size() * 2);
        return value;
    }

    /// The value under `key`, or -1.
    int find(const Key& key) const {
        std::uint32_t tag = 0;
        const size_t i = probe(key, tag);
        return slots_[i].entry >= 0 ? values_[static_cast<size_t>(slots_[i].entry)] : -1;
    }

    /// Calls f(key, value) for every entry, in insertion order.
    template <class F>
    void forEach(F f) const {
        for (size_t e = 0; e < keys_.size(); ++e) f(keys_[e], values_[e]);
    }

private:
    struct Slot {
        std::uint32_t tag = 0;
        int entry = -1;  // index into keys_ and values_; -1 marks a free slot
    };

    // The slot that holds `key`, or the free slot where it would go; `tag` gets the key's tag.
    size_t probe(const Key& key, std::uint32_t& tag) const {
        const std::uint64_t h = Hash()(key);
        tag = static_cast<std::uint32_t>(h >> 32);
        size_t i = static_cast<size_t>(h) & mask_;
        while (slots_[i].entry >= 0) {
            const auto e = static_cast<size_t>(slots_[i].entry);
            if (slots_[i].tag == tag && keys_[e] == key) return i;
            i = (i + 1) & mask_;
        }
        return i;
    }

    // A power of two that keeps the load at or below three quarters.
    static size_t capacityFor(size_t expected) {
        size_t cap = 16;
        while (cap * 3 < expected * 4) cap *= 2;
        return cap;
    }

    void rehash(size_t capacity) {
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        for (size_t e = 0; e < keys_.size(); ++e) {
            const std::uint64_t h = Hash()(keys_[e]);
            size_t i = static_cast<size_t>(h) & mask_;
            while (slots_[i].entry >= 0) i = (i + 1) & mask_;
            slots_[i] = Slot{static_cast<std::uint32_t>(h >> 32), static_cast<int>(e)};
        }
    }

    std::vector<Slot> slots_;
    std::vector<Key> keys_;
    std::vector<int> values_;
    size_t mask_ = 0;
};

}  // namespace vq
