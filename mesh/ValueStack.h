// A last-in first-out stack of plain values that grows by 64 slots when full.
#pragma once

#include "mesh/ValueArray.h"

namespace quadwise {

template <typename T> class ValueStack {
  public:
    static constexpr std::int32_t GrowthStep = 64;

    ValueArray<T> slots;  // slots.count is the capacity
    std::int32_t top = 0; // slots in use; the next Push writes slot top

    std::int32_t Capacity() const { return slots.count; }
    bool IsEmpty() const { return top == 0; }

    // 1 on success; 0 when the stack was full and could not grow: nothing is
    // stored and the caller must stop what it is doing.
    int Push(T value) {
        if (top == slots.count && !slots.Grow(GrowthStep)) {
            return 0;
        }
        slots.items[top] = value;
        ++top;
        return 1;
    }

    // The value most recently pushed; only called on a stack that is not empty.
    T Pop() {
        --top;
        return slots.items[top];
    }

    void Release() {
        slots.Release();
        top = 0;
    }
};

} // namespace quadwise
