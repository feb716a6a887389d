/*
 * Runs the single-object command line. It refuses an output that is the input, loads the Imagine
 * file with every object built as a PolyFace, writes the root object through LightWaveWriter and
 * warns about any other objects left unconverted. Errors and warnings go to standard error and,
 * when an observer is given, to its hooks. The hooks are called in this order: Prepare before
 * loading, Loaded after it, then Processed and any Failed once the writer has created its output,
 * and Warned last. Success means only that the writer reported the output complete.
 */
#include "app/Convert.h"

#include "app/LightWaveWriter.h"
#include "imagine/ImagineLoader.h"
#include "mesh/PolyFace.h"
#include "system/Console.h"
#include "system/System.h"

#include <cstdio>
#include <cstring>

namespace quadwise {

namespace {

// Prints "Error: " and the formatted text on standard error, and tells the
// observer the text without its prefix.
void ReportError(ConvertObserver* observer, FailureKind kind, const char* format, const char* first,
                 const char* second = nullptr) {
    // snprintf cuts the message at 511 characters. second is passed even to formats that read only
    // one string.
    char text[512];
    std::snprintf(text, sizeof text, format, first, second);
    PrintTo(stderr, "Error: %s\n", text);
    if (observer != nullptr) {
        observer->Failed(kind, text);
    }
}

} // namespace

int Convert(const char* inputName, const char* outputName, const char* surfacePrefix,
            ConvertObserver* observer) {
    // Creating the output truncates it: an output that is the input would
    // destroy the object before it is read.
    if (SameFile(inputName, outputName)) {
        ReportError(observer, FailureKind::Collision, "'%s' is the input file", outputName);
        return ExitFailed;
    }
    ImagineLoader loader;
    loader.createObject = CreatePolyFace;
    if (observer != nullptr) {
        observer->Prepare(loader);
    }
    // Every object the loader creates is a PolyFace.
    PolyFace* object = static_cast<PolyFace*>(loader.Load(inputName));
    if (observer != nullptr) {
        observer->Loaded(loader, object);
    }
    if (object == nullptr) {
        // When the loader gives no reason, the error says that the file held no object
        // description.
        ReportError(observer, loader.LoadFailure(), "%s",
                    loader.error != nullptr ? loader.error : "No object description in file");
        return ExitFailed;
    }
    // Stays ExitFailed unless the writer is complete, so a created, unfailed but incomplete write
    // still fails.
    int status = ExitFailed;
    {
        LightWaveWriter writer(outputName, *object, surfacePrefix);
        if (!writer.created) {
            ReportError(observer, FailureKind::Write, "Cannot create '%s': %s", outputName,
                        std::strerror(writer.failureCode));
        } else if (writer.writeFailed) {
            ReportError(observer, FailureKind::Write, "Cannot write '%s': %s", outputName,
                        std::strerror(writer.failureCode));
        } else if (writer.complete) {
            status = ExitWritten;
        }
        // Processed and the stage or memory failures are reported only once the output was
        // created.
        if (observer != nullptr && writer.created) {
            observer->Processed(*object, writer.stages);
            if (writer.stages.failure != nullptr) {
                // A stage failure whose message is OutOfMemory counts as a memory failure; any
                // other counts as a stage failure.
                observer->Failed(writer.stages.failure == OutOfMemory ? FailureKind::Memory
                                                                      : FailureKind::Stage,
                                 writer.stages.failure);
            } else if (writer.outOfMemory) {
                observer->Failed(FailureKind::Memory, OutOfMemory);
            }
        }
    }
    delete object;
    // Only the root is converted: say what else the file holds, so that a
    // partial conversion does not pass for a whole one.
    const long others = long(loader.descriptionCount) - 1;
    if (others > 0) {
        char warning[160];
        std::snprintf(warning, sizeof warning,
                      others == 1 ? "Warning: %ld other object in this file is not converted; "
                                    "quadwise-batch converts whole files"
                                  : "Warning: %ld other objects in this file are not converted; "
                                    "quadwise-batch converts whole files",
                      others);
        PutLineTo(stderr, warning);
        if (observer != nullptr) {
            observer->Warned(warning);
        }
    }
    return status;
}

int RunCommandLine(int argumentCount, const char* const* arguments, ConvertObserver* observer) {
    PutLineTo(stderr, "Quadwise version 1.0");
    PutLineTo(stderr, "Converts Imagine TDDD objects into LightWave LWOB objects,");
    PutLineTo(stderr,
              "with consistent winding, outward faces and coplanar triangles joined into quads.");
    // Three arguments are the program, input and output. A fourth adds the surface prefix, and any
    // other count prints usage and returns ExitUsage.
    if (argumentCount == 3) {
        return Convert(arguments[1], arguments[2], nullptr, observer);
    }
    if (argumentCount == 4) {
        return Convert(arguments[1], arguments[2], arguments[3], observer);
    }
    PutLineTo(stderr, "Usage: imagine-objname-in lightwave-objname-out (surface-prefix)");
    return ExitUsage;
}

} // namespace quadwise
