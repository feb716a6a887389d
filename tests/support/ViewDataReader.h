// Reads the report's data script of a file as the page does: what it
// registers, as JSON, and its arrays of numbers, the base64 of little-endian
// values (floats and surfaces in four bytes, indices of points in two up to
// 65,536 points and in four past them).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// What QuadwiseView.register("id", {...}); registers; null when the script
// is not such a call or its data does not parse.
inline nlohmann::json RegisteredData(const std::string& script) {
    const std::string head = "QuadwiseView.register(";
    const std::string tail = ");\n";
    const std::size_t brace = script.find(", {");
    if (script.compare(0, head.size(), head) != 0 || brace == std::string::npos ||
        script.size() < brace + 2 + tail.size() ||
        script.compare(script.size() - tail.size(), tail.size(), tail) != 0) {
        return nullptr;
    }
    nlohmann::json data = nlohmann::json::parse(
        script.substr(brace + 2, script.size() - tail.size() - brace - 2), nullptr, false);
    return data.is_discarded() ? nlohmann::json(nullptr) : data;
}

// The values of an array of the script; false when it is not a string of
// whole values in base64.
template <typename Number>
bool DecodeNumbers(const nlohmann::json& text, std::vector<Number>& values) {
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    values.clear();
    if (!text.is_string()) {
        return false;
    }
    const std::string& base64 = text.get_ref<const std::string&>();
    if (base64.size() % 4 != 0) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < base64.size(); ++i) {
        const char c = base64[i];
        if (c == '=' && i + 2 >= base64.size()) {
            continue;
        }
        const std::size_t digit = digits.find(c);
        if (digit == std::string::npos) {
            return false;
        }
        bits = bits << 6 | std::uint32_t(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(std::uint8_t(bits >> count));
        }
    }
    constexpr std::size_t size = sizeof(Number);
    if (bytes.size() % size != 0) {
        return false;
    }
    values.resize(bytes.size() / size);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < size; ++k) {
            word |= std::uint32_t(bytes[size * i + k]) << (8 * k);
        }
        if constexpr (size == 4) {
            std::memcpy(&values[i], &word, 4);
        } else {
            values[i] = Number(word);
        }
    }
    return true;
}

// The same, empty when it does not decode.
template <typename Number> std::vector<Number> Numbers(const nlohmann::json& text) {
    std::vector<Number> values;
    DecodeNumbers(text, values);
    return values;
}

// The indices of points of an object's array, read in the width its points
// give them.
inline std::vector<std::uint32_t> Indices(const nlohmann::json& text, std::size_t pointCount) {
    if (pointCount <= 65536) {
        const auto narrow = Numbers<std::uint16_t>(text);
        return {narrow.begin(), narrow.end()};
    }
    return Numbers<std::uint32_t>(text);
}

} // namespace testsupport
