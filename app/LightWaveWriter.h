// The LightWave converter: constructing it runs the whole conversion of one
// object into one LWOB file.
#pragma once

#include "iff/IffStream.h"
#include "mesh/PolyFace.h"
#include "process/Stages.h"

namespace quadwise {

class LightWaveWriter : public IffStream {
  public:
    const char* surfacePrefix; // borrowed for the writer's lifetime
    int created = 0;           // the output file was created
    int complete = 0;          // every stage ran and every byte reached the file
    StageReport stages;        // what the stages found
    int outOfMemory = 0;       // the stages ran, but writing found no memory

    // Creates the file, runs the stages, writes SRFS, PNTS and POLS if they
    // succeeded, and finishes the FORM. The object is changed in place.
    LightWaveWriter(const char* outputName, PolyFace& object, const char* surfacePrefix);

    // The stages in their fixed order with their progress messages; 1 to go on
    // and write the chunks, 0 when a stage stopped (its text already printed).
    int Process(PolyFace& object);
    void WriteChunks(PolyFace& object);
};

} // namespace quadwise
