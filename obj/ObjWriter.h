// A whole converted file as Wavefront OBJ text with its MTL material library:
// an "o" per object with faces, its points and corner normals, and its
// polygons as written (quads stay quads) under the material of their surface.
// Both files are UTF-8: names from the TDDD file are Latin-1 made UTF-8.
#pragma once

#include "mesh/Scene.h"
#include "system/Failure.h"
#include "system/Writing.h"

#include <string>
#include <vector>

namespace quadwise {

// A surface name as an OBJ and MTL token, in UTF-8: spaces become "_", and
// an empty name is "_".
std::string ObjToken(const std::string& name);

// Whether the MTL holds brush number of scene: OBJ's polygons have one set of
// texture coordinates, which the first of a surface's colour, reflect,
// filter and altitude brushes gives; another lies on them only where it
// places its picture alike. Why not otherwise.
bool ObjHoldsBrush(const Scene& scene, std::size_t number, std::string& why);

// Writes scene as OBJ text to objOutput and its materials to mtlOutput, which the
// OBJ names as mtlReference (the MTL file's name beside it). A surface that a
// brush paints names the brush's picture from pictureNames (by brush; empty
// for none), a PNG beside the OBJ. False with the reason in error, and its
// kind in kind when given (Write, or Memory), when a file cannot be written.
bool WriteObjScene(const Scene& scene, const Destination& objOutput, const Destination& mtlOutput,
                   const std::string& mtlReference, const std::vector<std::string>& pictureNames,
                   std::string& error, FailureKind* kind = nullptr);

} // namespace quadwise
