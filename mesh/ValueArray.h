// Slots of plain values (pointers or integers) that can grow by a given number
// of slots, keeping their contents.
#pragma once

#include "system/System.h"

#include <cstdint>
#include <type_traits>

namespace quadwise {

template <typename T> class ValueArray {
    static_assert(std::is_trivially_copyable_v<T>, "slots are copied as raw bytes");

  public:
    T* items = nullptr;
    std::int32_t count = 0;

    ValueArray() = default;
    ValueArray(const ValueArray&) = delete;
    ValueArray& operator=(const ValueArray&) = delete;
    ~ValueArray() { Release(); }

    // Adds extra uninitialised slots. 1 on success; 0 when memory ran out, with
    // the array exactly as it was.
    int Grow(std::int32_t extra) {
        if (extra < 0 || extra > INT32_MAX - count) {
            return 0;
        }
        std::uint32_t newCount = std::uint32_t(count) + std::uint32_t(extra);
        if (newCount > UINT32_MAX / sizeof(T)) {
            return 0;
        }
        T* block = static_cast<T*>(ResizeBlock(items, newCount * sizeof(T)));
        if (block == nullptr) {
            return 0;
        }
        items = block;
        count = std::int32_t(newCount);
        return 1;
    }

    void Release() {
        ReleaseBlock(items);
        items = nullptr;
        count = 0;
    }
};

} // namespace quadwise
