// One conversion run: load, convert, write, with the fixed lifetimes
// loader > object > writer.
#pragma once

namespace quadwise {

// Exit statuses: the program's contract with scripts.
enum ExitStatus : int {
    ExitWritten = 0, // a complete output file was written
    ExitFailed = 1,  // a conversion was attempted and failed
    ExitUsage = 2,   // wrong number of arguments
};

// Converts the Imagine object inputName into the LightWave object outputName;
// surfacePrefix may be none. Returns the exit status.
int Convert(const char* inputName, const char* outputName, const char* surfacePrefix);

// The whole program after start-up: banner, argument count, conversion.
int RunCommandLine(int argumentCount, const char* const* arguments);

} // namespace quadwise
