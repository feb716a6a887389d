#include "app/Convert.h"

#include "app/LightWaveWriter.h"
#include "imagine/ImagineLoader.h"
#include "mesh/PolyFace.h"
#include "system/Console.h"
#include "system/System.h"

#include <cstdio>
#include <cstring>

namespace quadwise {

int Convert(const char* inputName, const char* outputName, const char* surfacePrefix) {
    // Creating the output truncates it: an output that is the input would
    // destroy the object before it is read.
    if (SameFile(inputName, outputName)) {
        PrintTo(stderr, "Error: '%s' is the input file\n", outputName);
        return ExitFailed;
    }
    ImagineLoader loader;
    loader.createObject = CreatePolyFace;
    // Every object the loader creates is a PolyFace.
    PolyFace* object = static_cast<PolyFace*>(loader.Load(inputName));
    if (object == nullptr) {
        PrintTo(stderr, "Error: %s\n",
                loader.error != nullptr ? loader.error : "No object description in file");
        return ExitFailed;
    }
    int status = ExitFailed;
    {
        LightWaveWriter writer(outputName, *object, surfacePrefix);
        if (!writer.created) {
            PrintTo(stderr, "Error: Cannot create '%s': %s\n", outputName,
                    std::strerror(writer.failureCode));
        } else if (writer.writeFailed) {
            PrintTo(stderr, "Error: Cannot write '%s': %s\n", outputName,
                    std::strerror(writer.failureCode));
        } else if (writer.complete) {
            status = ExitWritten;
        }
    }
    delete object;
    // Only the root is converted: say what else the file holds, so that a
    // partial conversion does not pass for a whole one.
    const long others = long(loader.descriptionCount) - 1;
    if (others > 0) {
        PrintTo(stderr,
                others == 1 ? "Warning: %ld other object in this file is not converted; "
                              "quadwise-batch converts whole files\n"
                            : "Warning: %ld other objects in this file are not converted; "
                              "quadwise-batch converts whole files\n",
                others);
    }
    return status;
}

int RunCommandLine(int argumentCount, const char* const* arguments) {
    PutLineTo(stderr, "Quadwise version 1.0");
    PutLineTo(stderr, "Converts Imagine TDDD objects into LightWave LWOB objects,");
    PutLineTo(stderr,
              "with consistent winding, outward faces and coplanar triangles joined into quads.");
    if (argumentCount == 3) {
        return Convert(arguments[1], arguments[2], nullptr);
    }
    if (argumentCount == 4) {
        return Convert(arguments[1], arguments[2], arguments[3]);
    }
    PutLineTo(stderr, "Usage: imagine-objname-in lightwave-objname-out (surface-prefix)");
    return ExitUsage;
}

} // namespace quadwise
