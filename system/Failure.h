// Why a conversion did not end in a complete output, as a kind beside its
// text: loaders, stages, writers and workers tell it where they fail, so that
// no one downstream has to read it back out of a message.
#pragma once

#include <cstdint>

namespace quadwise {

enum class FailureKind : std::uint8_t {
    None,
    Load,         // the file cannot be read as an object file
    Damaged,      // the file ends before its chunks do
    Empty,        // no object description has faces
    Stage,        // a stage stopped on an object
    TooLarge,     // more than the output format can number
    Write,        // the output could not be created, written or renamed into place
    Memory,       // the memory budget ran out while loading, in a stage or writing
    Collision,    // the output would be an input, or two inputs would write one output
    Crashed,      // the worker ended by a signal
    TimedOut,     // no result within the time limit
    WorkerFailed, // the worker ended without a result and without a signal
    NotStarted,   // no worker could be started
};

constexpr FailureKind LastFailureKind = FailureKind::NotStarted;

} // namespace quadwise
