// What the fuzz targets share: the loader and the writer work on real files
// through stdio, so each input goes to a file in a private directory and the
// output is read back from there and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// Sends the stages' progress to /dev/null and makes the private directory.
// Stops the process when there is no directory to work in.
void SetUp();
const std::string& InputPath();
const std::string& OutputPath();
// Another output in the private directory, named name; removed at exit.
std::string ScratchPath(const std::string& name);

void WriteInput(const std::uint8_t* data, std::size_t size);
// The whole file, or false when it does not exist.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes);
void RemoveOutput();

// Prints what went wrong with the input and aborts, so the fuzzer keeps it.
[[noreturn]] void Fail(const std::string& what);

// Checks what Convert left for the current input and status: for 0 a
// well-formed LWOB that agrees with a fresh load of the input (made with the
// memory budget in force) and whose points, face count and name the input's
// own bytes hold; for 1 no file or the empty FORM; any other status fails.
void CheckConversion(int status);

} // namespace fuzzsupport
