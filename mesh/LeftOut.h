// What a file holds that an output does not, said as people read it, one
// group per kind: "2 procedural textures (marble.itx, wood.itx), 1 Forms
// object ('Head'), 3 lamps ('Front', 'Rear', 'Sun'; LWOB has no lights)".
#pragma once

#include "mesh/Scene.h"

#include <cstdint>

#include <string>
#include <vector>

namespace quadwise {

// The parts by kind in a fixed order, each kind's names in file order (at
// most eight, then how many more); empty for none. Names stay as the file
// spells them (Latin-1).
std::string DescribeLeftOut(const std::vector<LeftOutPart>& parts);

// The kind's name for people, e.g. "lamp" or "lamps" for more than one.
const char* PartNoun(PartKind kind, std::int64_t count);
// The kind's name for scripts, e.g. "lamp", "procedural-texture".
const char* PartKey(PartKind kind);
constexpr PartKind LastPartKind = PartKind::UnreadChunk;

} // namespace quadwise
