// Each description is converted on its own, as Quadwise converts the root: the
// same stages, the same messages, the same points and polygons. What is added
// is the file around them: the order and nesting of the descriptions, and the
// look of every face, which decides its surface and keeps faces of different
// looks out of one quad.
#include "convert/ConvertFile.h"

#include "convert/Primitives.h"
#include "imagine/ImagineLoader.h"
#include "mesh/Export.h"
#include "mesh/LeftOut.h"
#include "process/Openings.h"
#include "process/Stages.h"
#include "system/Console.h"
#include "system/System.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace quadwise {

namespace {

// The bit of an edge flag that keeps the edge sharp in shading.
constexpr std::uint8_t SharpEdge = 0x80;

// A face's look: colour, reflection and transmission, 0x00RRGGBB each.
using Look = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

const Look DefaultLook{0xFFFFFF, 0, 0};

// The brush of each kind that paints a surface, -1 for none.
using Brushes = std::array<std::int32_t, BrushKinds>;
constexpr Brushes NoBrushes{-1, -1, -1, -1, -1};

// A face takes each value from the list that was applied, else the object's.
Look FaceLook(const Object& object, const IndexedFace& face) {
    return Look{(object.faceLists & FaceColour) != 0 ? face.colour : object.colour,
                (object.faceLists & FaceReflect) != 0 ? face.reflect : object.reflect,
                (object.faceLists & FaceTransmit) != 0 ? face.transmit : object.transmit};
}

struct Description {
    PolyFace* object;
    std::int32_t parent;
};

// Every description in file order, which is the order of a walk that takes a
// parent before its children; the walk keeps its own stack, since files may
// nest descriptions a hundred thousand deep.
std::vector<Description> InFileOrder(const List& topLevel) {
    std::vector<Description> order;
    std::vector<std::pair<Link*, std::int32_t>> pending;
    pending.push_back({topLevel.First(), -1});
    while (!pending.empty()) {
        auto [link, parent] = pending.back();
        pending.pop_back();
        if (link->next == nullptr) {
            continue;
        }
        auto* object = static_cast<PolyFace*>(static_cast<Node*>(link));
        const auto index = std::int32_t(order.size());
        order.push_back({object, parent});
        pending.push_back({link->next, parent});
        pending.push_back({object->children.First(), index});
    }
    return order;
}

// Surfaces are shared by objects of one name and one look; an object's first
// surface is named after it, its further ones " 2", " 3", and so on.
class SurfaceTable {
  public:
    SurfaceTable(Scene& scene, const char* prefix) : scene(scene), prefix(prefix ? prefix : "") {}

    std::uint32_t Find(const std::string& objectName, const Look& look, const Object& object,
                       bool doubleSided, const Brushes& brushes) {
        SceneSurface surface;
        surface.brushes = brushes;
        std::tie(surface.colour, surface.reflect, surface.transmit) = look;
        surface.smooth = object.smooth;
        surface.doubleSided = doubleSided;
        surface.specularGiven = object.specularGiven;
        surface.specular = object.specularGiven ? object.specular : 0;
        surface.properties = object.properties;
        surface.brightness = BrightnessOf(object);
        const Key key{objectName,
                      look,
                      surface.smooth,
                      doubleSided,
                      surface.specularGiven,
                      surface.specular,
                      surface.properties,
                      surface.brightness,
                      brushes};
        auto found = numbers.find(key);
        if (found != numbers.end()) {
            return found->second;
        }
        const std::int32_t ordinal = ++namesUsed[objectName];
        std::string suffix = ordinal == 1 ? "" : " " + std::to_string(ordinal);
        std::string name = prefix + objectName;
        // LightWave's limit on names: the suffix survives the cut.
        name.resize(std::min(name.size(), LightWaveNameLimit - suffix.size()));
        surface.name = name + suffix;
        const auto number = std::uint32_t(scene.surfaces.size());
        scene.surfaces.push_back(surface);
        numbers.emplace(key, number);
        return number;
    }

  private:
    // A brush makes a look of its own: its faces never share a surface, nor
    // a quad, with faces it does not paint.
    using Key = std::tuple<std::string, Look, bool, bool, bool, std::uint32_t, SurfaceProperties,
                           std::uint8_t, Brushes>;
    Scene& scene;
    std::string prefix;
    std::map<Key, std::uint32_t> numbers;
    std::map<std::string, std::int32_t> namesUsed;
};

// The looks of the object's faces, numbered in order of first use; the
// number of each face in faceLooks.
std::vector<Look> NumberLooks(const Object& object, std::vector<std::int32_t>& faceLooks) {
    std::vector<Look> looks;
    std::map<Look, std::int32_t> numbers;
    faceLooks.resize(std::size_t(object.faces.count));
    for (std::int32_t i = 0; i < object.faces.count; ++i) {
        const Look look = FaceLook(object, *object.faces[i]);
        auto [at, added] = numbers.emplace(look, std::int32_t(looks.size()));
        if (added) {
            looks.push_back(look);
        }
        faceLooks[std::size_t(i)] = at->second;
    }
    return looks;
}

// What the description is besides its stored faces: its frame, a sphere's
// faces, a lamp's light, and the parts no output holds. False when memory
// runs out.
bool ShapeDescription(Object& object, SceneObject& converted, std::vector<LeftOutPart>& leftOut) {
    const bool frameGiven = FrameOf(object, converted.frame);
    AddLeftOut(object, leftOut);
    bool shown = object.faces.count > 0;
    if (IsLamp(object)) {
        const std::string problem = LampProblem(object, frameGiven);
        if (!problem.empty()) {
            leftOut.push_back({PartKind::BadValue, object.name, "lamp " + problem, 1});
        } else {
            converted.light = LightOf(object);
            shown = true;
        }
    } else if (object.faces.count == 0 && object.shape == ShapeSphere && !object.forms) {
        const std::string problem = SphereProblem(object);
        if (!problem.empty()) {
            leftOut.push_back({PartKind::BadValue, object.name, "sphere " + problem, 1});
        } else {
            if (!MakeSphere(object, frameGiven)) {
                return false;
            }
            converted.sphere = true;
            converted.radius = double(object.axis.size.x);
            shown = true;
        }
    }
    if (shown && !frameGiven) {
        leftOut.push_back({PartKind::BadAxis, object.name, "", 1});
    }
    return true;
}

} // namespace

void RecordLoaded(const PolyFace& object, SceneObject& converted) {
    converted.pointsIn = object.points.count;
    converted.facesIn = object.faces.count;
    // The topology builder keeps every point in file order.
    for (std::int32_t i = 0; i < object.points.count; ++i) {
        const Vector* point = object.points[i];
        converted.points.push_back(LightWaveFromLoaded(point->x, point->y, point->z));
    }
    for (std::int32_t i = 0; object.edgeFlags != nullptr && i < object.edges.count; ++i) {
        if ((object.edgeFlags[i] & SharpEdge) != 0) {
            const IndexedEdge* edge = object.edges[i];
            converted.sharpEdges.push_back(
                {std::uint32_t(edge->point0), std::uint32_t(edge->point1)});
        }
    }
    // The corners as the topology builder takes them: the first edge from its
    // first end to its second, then the far end of the second edge.
    for (std::int32_t i = 0; i < object.faces.count; ++i) {
        const IndexedFace* face = object.faces[i];
        const IndexedEdge* first = object.edges[face->edge0];
        const IndexedEdge* second = object.edges[face->edge1];
        converted.loadedTriangles.push_back({std::uint32_t(first->point0),
                                             std::uint32_t(first->point1),
                                             std::uint32_t(second->point1)});
    }
}

namespace {

void RecordConverted(const PolyFace& object, const std::vector<std::int32_t>& faceLooks,
                     const std::vector<std::uint32_t>& lookSurfaces, SceneObject& converted) {
    for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
        const Face* face = object.faceTable[i];
        if (IsAbsorbed(face)) {
            continue;
        }
        ScenePolygon polygon;
        if (face->quad != nullptr) {
            const Quad* quad = face->quad;
            polygon.corners = {std::uint32_t(quad->q0->index), std::uint32_t(quad->q1->index),
                               std::uint32_t(quad->q2->index), std::uint32_t(quad->q3->index)};
            polygon.cornerCount = 4;
            ++converted.quads;
        } else {
            polygon.corners = {std::uint32_t(face->p0->index), std::uint32_t(face->p1->index),
                               std::uint32_t(face->p2->index), 0};
        }
        polygon.surface = lookSurfaces[std::size_t(faceLooks[std::size_t(face->index)])];
        converted.polygons.push_back(polygon);
    }
}

} // namespace

void RecordPolygons(const PolyFace& object, SceneObject& converted) {
    // The loaded faces may be gone by now; the face table holds one entry each.
    RecordConverted(object, std::vector<std::int32_t>(std::size_t(object.faceTable.count), 0), {0},
                    converted);
}

namespace {

// Every face keeps its place in the face table, absorbed or not: a face is
// flipped when its corners no longer run round as they were loaded.
std::int32_t CountFlipped(const PolyFace& object, const SceneObject& converted) {
    std::int32_t flipped = 0;
    for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
        const Face* face = object.faceTable[i];
        const auto& loaded = converted.loadedTriangles[std::size_t(i)];
        const std::uint32_t now[3] = {std::uint32_t(face->p0->index),
                                      std::uint32_t(face->p1->index),
                                      std::uint32_t(face->p2->index)};
        bool same = false;
        for (int turn = 0; turn < 3; ++turn) {
            same = same || (now[turn] == loaded[0] && now[(turn + 1) % 3] == loaded[1] &&
                            now[(turn + 2) % 3] == loaded[2]);
        }
        flipped += !same;
    }
    return flipped;
}

} // namespace

namespace {

// Only brushes that paint a surface are kept: one handed down to children
// that have no faces paints nothing, and its picture is not looked for.
void KeepPaintingBrushes(Scene& scene) {
    std::vector<std::int32_t> renumbered(scene.brushes.size(), -1);
    for (const SceneSurface& surface : scene.surfaces) {
        for (const std::int32_t brush : surface.brushes) {
            if (brush >= 0) {
                renumbered[std::size_t(brush)] = 0;
            }
        }
    }
    std::vector<SceneBrush> kept;
    for (std::size_t i = 0; i < scene.brushes.size(); ++i) {
        if (renumbered[i] == 0) {
            renumbered[i] = std::int32_t(kept.size());
            kept.push_back(std::move(scene.brushes[i]));
        }
    }
    for (SceneSurface& surface : scene.surfaces) {
        for (std::int32_t& brush : surface.brushes) {
            if (brush >= 0) {
                brush = renumbered[std::size_t(brush)];
            }
        }
    }
    scene.brushes = std::move(kept);
}

// A chunk not understood is named once for the file, with how often it came,
// where it first came.
void MergeUnreadChunks(std::vector<LeftOutPart>& parts) {
    std::unordered_map<std::string, std::size_t> first;
    std::vector<LeftOutPart> merged;
    for (LeftOutPart& part : parts) {
        if (part.kind != PartKind::UnreadChunk) {
            merged.push_back(std::move(part));
            continue;
        }
        auto [at, added] = first.emplace(part.name, merged.size());
        if (added) {
            merged.push_back(std::move(part));
        } else {
            merged[at->second].count += part.count;
        }
    }
    parts = std::move(merged);
}

} // namespace

namespace {

FileConversion ConvertOpened(FileHandle input, const char* surfacePrefix, const QuadMerge& merge) {
    FileConversion result;
    ImagineLoader loader;
    loader.createObject = CreatePolyFace;
    List topLevel;
    const bool loaded = loader.LoadEvery(input, topLevel);
    result.unchainedFaces = loader.unchainedFaces;
    result.firstUnchainedFace = loader.firstUnchainedFace;
    if (!loaded || topLevel.IsEmpty()) {
        result.failure = ConvertFailure::Load;
        result.kind = loader.LoadFailure();
        result.error = loader.error != nullptr ? loader.error : "No object description in file";
        return result;
    }
    Scene& scene = result.scene;
    SurfaceTable surfaces(scene, surfacePrefix);
    // The brushes each description hands down to its children, if any.
    std::vector<Brushes> handedDown;
    for (const Description& description : InFileOrder(topLevel)) {
        PolyFace& object = *description.object;
        scene.objects.emplace_back();
        SceneObject& converted = scene.objects.back();
        converted.name = object.name;
        converted.parent = description.parent;
        if (!ShapeDescription(object, converted, scene.leftOut)) {
            result.failure = ConvertFailure::Stage;
            result.kind = FailureKind::Memory;
            result.error = std::string(OutOfMemory) + " (object '" + object.name + "')";
            break;
        }
        // Of each kind, its own first brush paints the description, else the
        // one its parent hands down; one that applies to children is handed on.
        const Brushes inherited =
            description.parent >= 0 ? handedDown[std::size_t(description.parent)] : NoBrushes;
        Brushes brush = inherited;
        Brushes handed = inherited;
        const ChosenBrushes own = ChooseBrushes(object, scene.leftOut);
        for (std::size_t kind = 0; kind < BrushKinds; ++kind) {
            if (own[kind] == nullptr) {
                continue;
            }
            const bool toChildren = (own[kind]->wrapFlags & BrushChildren) != 0;
            if (object.faces.count > 0 || toChildren) {
                brush[kind] = std::int32_t(scene.brushes.size());
                scene.brushes.push_back(SceneBrushOf(*own[kind], object));
            }
            if (toChildren) {
                handed[kind] = brush[kind];
            }
        }
        handedDown.push_back(handed);
        if (object.faces.count == 0) {
            continue;
        }
        std::vector<std::int32_t> faceLooks;
        const std::vector<Look> looks = NumberLooks(object, faceLooks);
        // One look: the faces are merged exactly as Quadwise merges them.
        object.faceSurfaces = looks.size() > 1 ? faceLooks.data() : nullptr;
        RecordLoaded(object, converted);
        for (const std::int32_t look : faceLooks) {
            converted.loadedColours.push_back(std::get<0>(looks[std::size_t(look)]));
        }
        const StageReport stages = RunStages(object, merge);
        converted.classified = stages.classified;
        converted.meshClass = stages.meshClass;
        if (stages.failure != nullptr) {
            result.failure = ConvertFailure::Stage;
            result.kind = stages.failure == OutOfMemory ? FailureKind::Memory : FailureKind::Stage;
            result.error = std::string(stages.failure) + " (object '" + object.name + "')";
            PutLine(result.error.c_str());
            break;
        }
        object.faceSurfaces = nullptr;
        converted.converted = true;
        converted.merged = true;
        converted.ambiguousPairs = stages.counts.ambiguousPairs;
        // A polygon takes its surface from the face that holds it; numbering
        // the looks in face order numbers the surfaces in order of first use.
        std::vector<std::uint32_t> lookSurfaces(looks.size(), 0);
        std::vector<bool> numbered(looks.size(), false);
        const bool doubleSided = converted.meshClass != ClosedVolume;
        for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
            const Face* face = object.faceTable[i];
            if (IsAbsorbed(face)) {
                continue;
            }
            const auto look = std::size_t(faceLooks[std::size_t(face->index)]);
            if (!numbered[look]) {
                numbered[look] = true;
                lookSurfaces[look] =
                    surfaces.Find(converted.name, looks[look], object, doubleSided, brush);
            }
        }
        RecordConverted(object, faceLooks, lookSurfaces, converted);
        if (converted.sphere) {
            // The sphere's faces were made, not stored: as loaded, they are
            // as the stages turned them.
            for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
                const Face* face = object.faceTable[i];
                converted.loadedTriangles[std::size_t(i)] = {std::uint32_t(face->p0->index),
                                                             std::uint32_t(face->p1->index),
                                                             std::uint32_t(face->p2->index)};
            }
        }
        converted.flippedFaces = CountFlipped(object, converted);
        Openings openings = FindOpenings(object);
        converted.holeEdges = std::move(openings.holeEdges);
        converted.crowdedEdges = std::move(openings.crowdedEdges);
        converted.guessedFronts = openings.guessedParts;
    }
    topLevel.DestroyElements();
    KeepPaintingBrushes(scene);
    MergeUnreadChunks(scene.leftOut);
    SetLampReach(scene);
    if (result.failure == ConvertFailure::None &&
        std::none_of(scene.objects.begin(), scene.objects.end(),
                     [](const SceneObject& object) { return object.converted; })) {
        // An object without a face to show would pass for a conversion; what
        // the file does hold is said.
        result.failure = ConvertFailure::Empty;
        result.kind = FailureKind::Empty;
        result.error = "No object in this file has faces";
        std::vector<LeftOutPart> held = scene.leftOut;
        for (const SceneObject& object : scene.objects) {
            if (object.light.kind != LightKind::None) {
                held.push_back({PartKind::Lamp, object.name, "", 1});
            }
        }
        if (!held.empty()) {
            result.error += " or makes a mesh; it holds " + DescribeLeftOut(held);
        }
    }
    return result;
}

} // namespace

FileConversion ConvertFile(const char* inputName, const char* surfacePrefix,
                           const QuadMerge& merge) {
    return ConvertOpened(FileOpen(inputName, "rb"), surfacePrefix, merge);
}

FileConversion ConvertFileBytes(const void* data, std::size_t size, const char* surfacePrefix,
                                const QuadMerge& merge) {
    return ConvertOpened(MemoryOpenForReading(data, size), surfacePrefix, merge);
}

void FileContents::Add(const Object& description) {
    ++descriptions;
    for (std::int32_t i = 0; i < description.faces.count; ++i) {
        const Look look = FaceLook(description, *description.faces[i]);
        if (look != DefaultLook) {
            looks.insert(look);
        }
    }
}

} // namespace quadwise
