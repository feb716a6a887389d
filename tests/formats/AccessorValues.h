// The values of a glTF accessor as a test reads them back, as floats or as
// indices; a view that runs past its buffer fails the test.
#pragma once

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace testsupport {

template <typename T>
std::vector<T> Values(const tinygltf::Model& model, int index, std::size_t components) {
    const tinygltf::Accessor& accessor = model.accessors.at(std::size_t(index));
    const tinygltf::BufferView& view = model.bufferViews.at(std::size_t(accessor.bufferView));
    const auto& data = model.buffers.at(std::size_t(view.buffer)).data;
    const std::size_t start = view.byteOffset + accessor.byteOffset;
    const std::size_t bytes = accessor.count * components * sizeof(T);
    EXPECT_LE(start + bytes, data.size());
    std::vector<T> values(accessor.count * components);
    std::memcpy(values.data(), data.data() + start, std::min(bytes, data.size() - start));
    return values;
}

} // namespace testsupport
