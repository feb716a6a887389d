// Independent readings of written glb and OBJ files, for the format tests and
// the whole-file fuzz target: each returns an empty text when the file holds
// together, else the first thing wrong with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A glb as tinygltf reads it: every accessor within its view and buffer,
// every index within the vertices of its primitive, positions and normals
// finite, normals of unit length, every primitive with a material that exists,
// every name UTF-8.
std::string CheckGlb(const std::vector<std::uint8_t>& bytes);

// An OBJ text and its MTL: both UTF-8, every face of 3 or 4 corners naming
// points and normals given before it, every "usemtl" a material of the MTL,
// every given normal finite and of unit length.
std::string CheckObj(const std::string& obj, const std::string& mtl);

} // namespace testsupport
