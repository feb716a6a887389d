// What a loaded file holds behind the public face: the conversion as the
// writers and the report take it. Only the library and the programs built
// with it look inside.
#pragma once

#include "convert/ConvertFile.h"

#include <quadwise/quadwise.h>

namespace quadwise::api {

struct ConvertedFile {
    FileConversion conversion;
};

// The converted scene of file, or none when it holds none.
inline const quadwise::Scene* InternalScene(const Conversion& file) {
    return file.converted != nullptr ? &file.converted->conversion.scene : nullptr;
}

} // namespace quadwise::api
