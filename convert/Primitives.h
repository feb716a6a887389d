// What a description becomes beyond its stored faces: its own frame, a
// primitive sphere, a lamp, and the parts no output holds.
#pragma once

#include "mesh/Object.h"
#include "mesh/Scene.h"

#include <string>
#include <vector>

namespace quadwise {

// The object's frame from its position ("POSI") and axis ("AXIS"); false,
// with the world's axes and the position kept, when the axis makes no frame
// (a row of zero length, or two rows along one line).
bool FrameOf(const Object& object, SceneFrame& frame);

// Why the description's sphere makes no mesh ("radius 0", ...); empty when it
// makes one. Its radius is the x of its size.
std::string SphereProblem(const Object& object);
// Replaces the description's faces by its sphere; false when memory runs out.
bool MakeSphere(Object& object, bool frameGiven);

// Whether the description is a lamp, and why its lamp makes no light (empty
// when it makes one).
bool IsLamp(const Object& object);
std::string LampProblem(const Object& object, bool frameGiven);
// The lamp as a light: its kind from the lamp bits of "SHAP" or "SHP2", what
// today's lights cannot say of it, its colour and intensity from "INT1", or
// from "COLR" and "INTS".
SceneLight LightOf(const Object& object);
// Sets the reach of every lamp of the scene, once its meshes are made: its
// distance from the centre of the box around them, but at least a quarter
// of that box's diagonal (1 for a scene of no size).
void SetLampReach(Scene& scene);

// How brightly the description lights itself, 0 to 255: fully when "SHP2"
// flags it a bright object, else the brightness of "PRP2".
std::uint8_t BrightnessOf(const Object& object);

// The brush of each kind (colour, reflect, filter, altitude, reflection)
// that paints the description itself: its first brush of that kind whose
// frame makes a projection, or none. Every other brush is appended to parts:
// a brush of a type no output holds, a further brush of a kind, and one
// whose frame or size makes no projection.
using ChosenBrushes = std::array<const BrushMap*, BrushKinds>;
ChosenBrushes ChooseBrushes(const Object& object, std::vector<LeftOutPart>& parts);
// A brush as the outputs paint it, in LightWave's frame; its picture is
// found and decoded later. Where it paints nothing the object's own value of
// what it paints shows.
SceneBrush SceneBrushOf(const BrushMap& brush, const Object& object);

// Appends what the description holds that no output takes: procedural
// textures, face subgroups and states, each chunk not understood, and, for
// a description without faces, a Forms object, a ground or a shape Imagine
// never drew.
void AddLeftOut(const Object& object, std::vector<LeftOutPart>& parts);

} // namespace quadwise
