// The whole conversion on hostile input: Convert() from a file holding the
// fuzzer's bytes, then the written LWOB read back and checked against its
// structure and against an independent load of the same input. Crashes,
// sanitizer reports and leaks are the sanitizers' and libFuzzer's to catch;
// wrong output aborts here.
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
    fuzzsupport::WriteInput(data, size);
    fuzzsupport::RemoveOutput();
    const std::uint64_t held = MemoryInUse();
    const int status =
        Convert(fuzzsupport::InputPath().c_str(), fuzzsupport::OutputPath().c_str(), nullptr);
    if (MemoryInUse() != held) {
        fuzzsupport::Fail("the conversion kept " + std::to_string(MemoryInUse() - held) +
                          " bytes of the memory budget");
    }
    fuzzsupport::CheckConversion(status);
    return 0;
}
