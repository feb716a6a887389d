// What the writers make of painted surfaces, for the whole-file fuzz target.
// A converted scene has brushes but no pictures until quadwise-batch finds and
// decodes them; PaintForFuzzing gives each a small one, baked and encoded the
// same way, so that every writer takes its painted path. Each check returns
// an empty text when the output carries every painted polygon's place on its
// picture, as PolygonTexCoords gives it, else the first thing wrong.
#pragma once

#include "mesh/Scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// Paints every brush of scene with a picture of a few pixels drawn from the
// input's bytes, with the pictures derived from it, and returns the picture
// names by brush as the writers take them: every third one empty, a picture
// not written beside the output.
std::vector<std::string> PaintForFuzzing(quadwise::Scene& scene, const std::uint8_t* data,
                                         std::size_t size);

// Every corner of a painted polygon has finite coordinates; in a direction
// the brush wraps, the points lie on the picture (0 to 1) and the corners of
// one polygon within a turn of each other, on one side of the seam.
std::string CheckTexCoords(const quadwise::Scene& scene);

// The glb: a texture per painted brush of a kind it holds whose image is the
// brush's PNG as glTF takes it, and each primitive of a painted surface with
// those textures in the slots of their kinds, each with a TEXCOORD of
// exactly its polygons' coordinates, numbered in the order of the kinds;
// none beyond.
std::string CheckPaintedGlb(const quadwise::Scene& scene, const std::vector<std::uint8_t>& glb);

// The OBJ written with pictures: every face's corners within what is given
// before it, a painted polygon's face with a coordinate per corner, each the
// polygon's own on the picture that gives them (v running up); an MTL map of
// each kind per surface whose picture of that kind is named and lies on
// those coordinates, naming it.
std::string CheckPaintedObj(const quadwise::Scene& scene, const std::vector<std::string>& names,
                            const std::string& obj, const std::string& mtl);

// The LWO2 written with pictures: a CLIP per named picture; per layer a
// "TXUV" VMAP and VMAD per placed brush, every index within the layer, so
// that each painted corner reads back as its polygon's coordinates.
std::string CheckPaintedLwo2(const quadwise::Scene& scene, const std::vector<std::string>& names,
                             const std::vector<std::uint8_t>& bytes);

// The LWOB written with pictures: each SURF's sub-chunks fill it exactly, a
// texture (TIMG, a finite TSIZ and TCTR) of each kind on every surface whose
// flat brush of that kind LWOB holds and whose picture is named, on no other.
std::string CheckPaintedLwob(const quadwise::Scene& scene, const std::vector<std::string>& names,
                             const std::vector<std::uint8_t>& bytes);

} // namespace fuzzsupport
