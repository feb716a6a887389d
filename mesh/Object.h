// An object as an Imagine file describes it: a name, a frame and index-based
// points, edges and faces in file order.
#pragma once

#include "mesh/RecordArray.h"
#include "mesh/Tree.h"
#include "mesh/Vector.h"

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace quadwise {

struct Axis {
    Vector org;
    Matrix dir; // one row per axis direction
    Vector size;
    // Whether the file gave the directions ("AXIS"); without them the rows
    // are the loader's own x, y, z, not the file's.
    bool dirGiven = false;

    // Keeps the direction of dir.z and rebuilds dir.y = z × x and dir.x = y × z,
    // then normalises x, y, z; a row of zero length is left as it is.
    void Orthonormalize();
};

struct IndexedEdge {
    std::int32_t point0;
    std::int32_t point1;
};

struct IndexedFace {
    std::int32_t edge0;
    std::int32_t edge1; // begins where edge0 ends (the loader orders them so)
    std::int32_t edge2;
    std::uint32_t colour; // 0x00RRGGBB, from the colour list
    std::uint32_t reflect;
    std::uint32_t transmit;
};

constexpr int ObjectNameSize = 32;

// The property bytes a surface takes from "PRP1" (or the older "PRP0", which
// holds roughness alone): hardness of the highlight, roughness, shininess,
// and the index of refraction as 100 × (index - 1), each 0 to 255.
struct SurfaceProperties {
    bool given = false;
    std::uint8_t hardness = 0;
    std::uint8_t roughness = 0;
    std::uint8_t shininess = 0;
    std::uint8_t refraction = 0;

    bool operator<(const SurfaceProperties& other) const {
        return std::tie(given, hardness, roughness, shininess, refraction) <
               std::tie(other.given, other.hardness, other.roughness, other.shininess,
                        other.refraction);
    }
};

// A brush map ("BRS1" to "BRS5"): a picture that Imagine projects onto the
// object along the brush's own axes.
struct BrushMap {
    // What the picture paints: 0 colour, 1 reflectivity, 2 filter, 3
    // altitude, 4 the reflection of the surroundings; later versions number
    // more (specular, hardness, ...), which no output holds.
    std::uint16_t type = 0;
    // Bits 0-1 the wrap (BrushFlat, BrushWrapX, BrushWrapZ, both), then
    // BrushChildren, BrushRepeat, BrushMirror, BrushInverse, BrushGenlock.
    std::uint16_t wrapFlags = 0;
    // The brush's frame (its "TFORM"): position, X, Y and Z, size.
    Vector position;
    Matrix axes; // one row per axis
    Vector size;
    std::string name; // the picture's file, an Amiga path (Latin-1)
};

constexpr std::uint16_t BrushColour = 0;
constexpr std::uint16_t BrushReflection = 4; // the last type the outputs hold
constexpr std::uint16_t BrushWrapBits = 3;
constexpr std::uint16_t BrushFlat = 0;
constexpr std::uint16_t BrushWrapX = 1;
constexpr std::uint16_t BrushWrapZ = 2;
constexpr std::uint16_t BrushChildren = 0x04;
constexpr std::uint16_t BrushRepeat = 0x08;
constexpr std::uint16_t BrushMirror = 0x10;
constexpr std::uint16_t BrushInverse = 0x20;
constexpr std::uint16_t BrushGenlock = 0x40;

// Bits of Object::faceLists.
constexpr std::uint8_t FaceColour = 1;
constexpr std::uint8_t FaceReflect = 2;
constexpr std::uint8_t FaceTransmit = 4;

// Shape numbers of "SHAP" and "SHP2": a sphere's radius is its size's x; an
// axis is a custom object of points, edges and faces; a ground is an infinite
// plane. Stencils (1) and surfaces (4) were never drawn by Imagine.
constexpr std::int32_t ShapeSphere = 0;
constexpr std::int32_t ShapeAxis = 2;
constexpr std::int32_t ShapeGround = 5;

// Lamp bits of "SHAP" (Imagine 1 and 2): bits 0-1 the kind of light (none,
// like sunlight, falling off with distance), bit 2 shadows, bits 3-4 the
// shape of the source (spherical, cylindrical, conical).
constexpr std::uint32_t LampKindBits = 3;
constexpr std::uint32_t LampSunlike = 1;
constexpr std::uint32_t LampFalloff = 2;
constexpr std::uint32_t LampShadows = 4;
constexpr std::uint32_t LampSourceBits = 24;
constexpr std::uint32_t LampCylindrical = 8;
constexpr std::uint32_t LampConical = 16;

// The lamp word of "SHP2" (Imagine 3 and later) is that of Imagine's own
// object record, with other bits: a lamp is a point source or has parallel
// rays; its beam is unshaped, round or rectangular; flags for no lens flare
// and shadows; its fall-off none, as 1/R, controlled or reserved. The bright
// flag, of any object, makes it light itself.
constexpr std::uint32_t Lamp2PointSource = 0x0001;
constexpr std::uint32_t Lamp2Parallel = 0x0002;
constexpr std::uint32_t Lamp2ShapeBits = 0x000C;
constexpr std::uint32_t Lamp2Round = 0x0004;
constexpr std::uint32_t Lamp2Rectangular = 0x0008;
constexpr std::uint32_t Lamp2NoFlare = 0x0010;
constexpr std::uint32_t Lamp2FalloffBits = 0x0060;
constexpr std::uint32_t Lamp2Diminishing = 0x0020;
constexpr std::uint32_t Lamp2Controlled = 0x0040;
constexpr std::uint32_t Lamp2Shadows = 0x0080;
constexpr std::uint32_t Lamp2Bright = 0x8000;

// Which chunk gave the shape and lamp words.
enum class LampWord { Shap, Shp2 };

class Object : public Tree {
  public:
    Axis axis;
    char name[ObjectNameSize]; // at most 31 characters, zero-terminated
    RecordArray<Vector> points;
    RecordArray<IndexedEdge> edges;
    RecordArray<IndexedFace> faces;
    // The object's own look, which a face takes where no list gives its own:
    // colour, reflection and transmission as 0x00RRGGBB ("COLR", "REFL",
    // "TRAN"; white, black and black when absent) and phong shading ("PRP1";
    // on when absent). The converter of Quadwise itself writes none of it.
    std::uint32_t colour = 0xFFFFFF;
    std::uint32_t reflect = 0;
    std::uint32_t transmit = 0;
    bool smooth = true;
    // FaceColour, FaceReflect and FaceTransmit for the lists that were applied
    // to the faces the object holds now.
    std::uint8_t faceLists = 0;
    // One byte per edge the object holds now, 0x80 marking an edge to keep
    // sharp in shading ("EFLG", "EFL2"); none when the file gives none. The
    // loader reads them only for whole files.
    std::uint8_t* edgeFlags = nullptr;

    // What only whole files convert; the loader reads it for them alone.
    std::int32_t shape = ShapeAxis; // "SHAP", "SHP2"
    std::uint32_t lampBits = 0;     // none: not a lamp
    LampWord lampWord = LampWord::Shap;
    bool sizeGiven = false;     // "SIZE", in axis.size
    bool specularGiven = false; // "SPC1": the specular colour, 0x00RRGGBB
    std::uint32_t specular = 0;
    SurfaceProperties properties; // "PRP1", "PRP2", "PRP0"
    // How brightly the object lights itself, 0 to 255: the first property
    // byte of "PRP2" (in "PRP1" that byte is dither, and means nothing here).
    std::uint8_t brightness = 0;
    // A lamp's intensity: "INT1" red, green and blue, or "INTS" one value for all three.
    bool intensityGiven = false;
    std::array<float, 3> intensity{};
    // Brush maps ("BRS1" to "BRS5"), in file order.
    std::vector<BrushMap> brushes;
    // What no output holds: the file names of procedural textures ("TXT1" to
    // "TXT4") in file order (Latin-1), a Forms object's cross sections
    // ("FORD", "FOR2"), face subgroups ("FGR1" to "FGR4") and states ("STND").
    std::vector<std::string> textures;
    bool forms = false;
    std::int32_t faceSubgroups = 0;
    std::int32_t states = 0;
    // The IDs of the chunks the loader did not understand, each time one
    // came, in file order.
    std::vector<std::uint32_t> unreadChunks;

    // An empty object named "Default"; with a parent, appended to its children.
    explicit Object(Tree* parent = nullptr);
    // Releases faces, edges, points, then the children, then unlinks itself.
    ~Object() override;
    // Six lines: name and counts, then org, the three rows of dir and size.
    void Dump(std::int32_t indent) override;
};

} // namespace quadwise
