// The processing stages of one object in their fixed order, each announced on
// standard output as the converter always has.
#pragma once

#include "mesh/PolyFace.h"

namespace quadwise {

// Topology and classification, alignment, direction, merging, with their
// progress messages and the closing empty line. None when every stage ran, or
// the text of the stage that stopped, not printed yet.
const char* RunStages(PolyFace& object);

} // namespace quadwise
