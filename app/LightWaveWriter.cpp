#include "app/LightWaveWriter.h"

#include "lightwave/ChunkWriters.h"
#include "system/Console.h"

namespace quadwise {

LightWaveWriter::LightWaveWriter(const char* outputName, PolyFace& object,
                                 const char* surfacePrefix)
    : surfacePrefix(surfacePrefix) {
    if (!CreateForm(outputName, FourCC("LWOB"))) {
        return;
    }
    created = 1;
    int processed = Process(object);
    // The chunk stack is the one thing writing allocates. Taking it before the
    // first chunk makes running out of memory stop like a stage, with the
    // empty FORM, instead of breaking off a chunk half written.
    if (processed && !chunkStack.Push(0)) {
        PutLine(OutOfMemory);
        outOfMemory = 1;
        processed = 0;
    }
    if (processed) {
        chunkStack.Pop();
        WriteChunks(object);
    }
    // A stopped stage still leaves a valid, empty FORM behind.
    int finished = FinishForm();
    complete = processed && finished;
}

int LightWaveWriter::Process(PolyFace& object) {
    stages = RunStages(object);
    if (stages.failure != nullptr) {
        PutLine(stages.failure);
        return 0;
    }
    return 1;
}

void LightWaveWriter::WriteChunks(PolyFace& object) {
    std::int32_t surfaceCounter = 0;
    std::int32_t pointBase = 0;
    BeginChunk(FourCC("SRFS"));
    WriteSurfaces(*this, object, surfaceCounter, surfacePrefix);
    EndChunk();
    BeginChunk(FourCC("PNTS"));
    WritePoints(*this, object, pointBase);
    EndChunk();
    BeginChunk(FourCC("POLS"));
    WritePolygons(*this, object);
    EndChunk();
}

} // namespace quadwise
