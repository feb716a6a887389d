// The report's pictures of a converted file: its triangles as loaded and its
// polygons as written, drawn small into PNG files.
#pragma once

#include "mesh/Scene.h"

#include <string>

namespace quadwise {

// The triangles of every object as loaded, each in the colour it was loaded
// with (the default where none was recorded), to path. False when not drawn.
bool DrawLoaded(const Scene& scene, const std::string& path);
// The polygons of every object as written, in their surfaces' colours and
// painted by their brushes' pictures, or all in the neutral grey when not
// inColour (Quadwise's one surface has no colour nor brush of its own).
bool DrawWritten(const Scene& scene, const std::string& path, bool inColour);

} // namespace quadwise
