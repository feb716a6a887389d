// Writers built on libraries that report with exceptions (tinygltf, the JSON
// and the standard containers) still end as results: whatever one throws
// becomes this output's failure with its reason, never the end of the process.
#pragma once

#include "system/Failure.h"
#include "system/System.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace quadwise {

// Where a writer puts an output: the file of that name, or memory when bytes
// are given, the name then only naming the output in messages.
struct Destination {
    const char* name;
    std::vector<std::uint8_t>* bytes = nullptr;

    Destination(const char* fileName) : name(fileName) {}
    Destination(const char* shownName, std::vector<std::uint8_t>& memory)
        : name(shownName), bytes(&memory) {}

    // The output opened for writing and reading, emptied; none, with the
    // reason in errno, when it cannot be created.
    FileHandle Open() const {
        return bytes != nullptr ? MemoryOpenForWriting(*bytes) : FileOpen(name, "wb+");
    }
};

// Runs write(failure), which returns false with the reason in error and its
// kind in failure (Write unless it says otherwise). What it throws ends the
// same way: running out of memory as Memory ("Out of memory writing
// 'name'"), anything else as Write ("Cannot write 'name': what"). The kind of
// a failure goes to kind when given.
template <typename Write>
bool WriteWithoutThrowing(const char* outputName, std::string& error, FailureKind* kind,
                          Write write) {
    FailureKind failure = FailureKind::Write;
    try {
        if (write(failure)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        error = std::string("Out of memory writing '") + outputName + "'";
        failure = FailureKind::Memory;
    } catch (const std::exception& exception) {
        error = std::string("Cannot write '") + outputName + "': " + exception.what();
        failure = FailureKind::Write;
    }
    if (kind != nullptr) {
        *kind = failure;
    }
    return false;
}

} // namespace quadwise
