// The whole conversion with a memory budget that the input chooses: the last
// four bytes of the input (big-endian) give the room above what is in use, up
// to 8 MiB, and the rest is the file. Every allocation of the loader and of
// the stages then fails somewhere for some input, so each out-of-memory path
// runs under the sanitizers: it must release what it holds, print the
// program's own text and end with status 1, or, where a stage has a slower way
// that needs no memory, still write a correct file.
#include "FuzzSupport.h"

#include "app/Convert.h"
#include "system/System.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace quadwise;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::size_t fileSize = size - 4;
    const std::uint32_t room =
        ((std::uint32_t(data[fileSize]) << 24) | (std::uint32_t(data[fileSize + 1]) << 16) |
         (std::uint32_t(data[fileSize + 2]) << 8) | std::uint32_t(data[fileSize + 3])) %
        (std::uint32_t(8) << 20);
    fuzzsupport::WriteInput(data, fileSize);
    fuzzsupport::RemoveOutput();
    const std::uint64_t held = MemoryInUse();
    SetMemoryBudget(held + room);
    const int status =
        Convert(fuzzsupport::InputPath().c_str(), fuzzsupport::OutputPath().c_str(), nullptr);
    SetMemoryBudget(DefaultMemoryBudget);
    if (MemoryInUse() != held) {
        fuzzsupport::Fail("the conversion kept " + std::to_string(MemoryInUse() - held) +
                          " bytes of the memory budget");
    }
    fuzzsupport::CheckConversion(status);
    return 0;
}
