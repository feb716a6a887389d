// An owning table of records. Records never move once the table is sized, so
// records may refer to each other by pointer. All records of one size share a
// single block: sizing a table of 65,535 records is one allocation, not 65,536.
#pragma once

#include "system/System.h"

#include <cstdint>
#include <new>
#include <type_traits>

namespace quadwise {

template <typename T> class RecordArray {
    static_assert(std::is_trivially_destructible_v<T>, "records are released as raw storage");

  public:
    T* items = nullptr; // the records, in index order
    std::int32_t count = 0;
    bool ownsRecords = true; // false when placed in a block that another owns

    RecordArray() = default;
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;
    ~RecordArray() { Release(); }

    // Releases every old record, then allocates n new ones, uninitialised.
    // 1 on success; 0 when memory ran out, with the table left empty.
    int SetSize(std::int32_t n) {
        if (count != 0) {
            Release();
        }
        if (n == 0) {
            return 1;
        }
        if (n < 0 || std::uint32_t(n) > UINT32_MAX / sizeof(T)) {
            return 0;
        }
        T* records = static_cast<T*>(AllocateBlock(std::uint32_t(n) * sizeof(T)));
        if (records == nullptr) {
            return 0;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            new (records + i) T;
        }
        items = records;
        count = n;
        return 1;
    }

    // Initialises n records at records, which lie in a block that the caller
    // owns and releases after the table. Release then only empties the table.
    void Place(T* records, std::int32_t n) {
        if (count != 0) {
            Release();
        }
        for (std::int32_t i = 0; i < n; ++i) {
            new (records + i) T;
        }
        items = n != 0 ? records : nullptr;
        count = n;
        ownsRecords = false;
    }

    void Release() {
        if (ownsRecords) {
            ReleaseBlock(items);
        }
        items = nullptr;
        count = 0;
        ownsRecords = true;
    }

    // Empties the table without releasing its block, which is returned: the
    // caller owns it from then on, still counted in the budget, and releases
    // it with ReleaseBlock. None for an empty table or one placed in a block
    // of another.
    void* Detach() {
        void* block = ownsRecords ? items : nullptr;
        items = nullptr;
        count = 0;
        return block;
    }

    T* operator[](std::int32_t i) const { return items + i; }
};

} // namespace quadwise
