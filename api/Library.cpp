// The public face over the whole-file conversion and the writers: options in,
// plain data out, every failure a value. Messages that the converter prints
// on the command line are handed to the caller's callback instead, and
// nothing that a library below throws crosses the boundary.
#include "api/Formats.h"
#include "api/Internals.h"
#include "mesh/BrushMap.h"
#include "mesh/Export.h"
#include "mesh/LeftOut.h"
#include "mesh/Shading.h"
#include "picture/BrushPictures.h"
#include "quads/BestPairing.h"
#include "system/Console.h"
#include "system/Text.h"
#include "system/WholeFile.h"

#include <cmath>
#include <exception>
#include <new>

namespace quadwise::api {

namespace {

// The converter's messages for the caller's callback, or for no one.
class Forwarder : public MessageSink {
  public:
    // Keeps a reference to the callback, not a copy. Load and Write build it from
    // options.messages, which outlives the call.
    explicit Forwarder(const MessageCallback& callback) : callback(callback) {}
    // The stream argument is ignored, so text meant for standard output and standard error reaches
    // the same callback. With an empty callback the text is dropped.
    void Write(std::FILE*, const char* text, std::size_t length) override {
        if (callback) {
            callback(std::string_view(text, length));
        }
    }

  private:
    const MessageCallback& callback;
};

// Empty becomes NoMesh. Any kind without its own case, Collision among them, becomes Load.
Failure PublicFailure(FailureKind kind) {
    switch (kind) {
    case FailureKind::None:
        return Failure::None;
    case FailureKind::Damaged:
        return Failure::Damaged;
    case FailureKind::Empty:
        return Failure::NoMesh;
    case FailureKind::Stage:
        return Failure::Stage;
    case FailureKind::TooLarge:
        return Failure::TooLarge;
    case FailureKind::Memory:
        return Failure::Memory;
    case FailureKind::Write:
        return Failure::Write;
    default:
        return Failure::Load;
    }
}

// rgb is packed as 0xRRGGBB. For 0xFF8000, red 255, green 128 and blue 0 each go through
// LinearFromSrgb.
std::array<double, 3> LinearColour(std::uint32_t rgb) {
    return {LinearFromSrgb((rgb >> 16) & 0xFF), LinearFromSrgb((rgb >> 8) & 0xFF),
            LinearFromSrgb(rgb & 0xFF)};
}

// Any sampling other than Repeat or Mirror becomes Clamp.
Sampling PublicSampling(PictureSampling sampling) {
    return sampling == PictureSampling::Repeat   ? Sampling::Repeat
           : sampling == PictureSampling::Mirror ? Sampling::Mirror
                                                 : Sampling::Clamp;
}

// The name is converted from Latin-1 to UTF-8. The reason and count are passed through unchanged.
LeftOutPart PublicPart(const quadwise::LeftOutPart& part) {
    return {PartKey(part.kind), Utf8FromLatin1(part.name), part.reason, part.count};
}

Light PublicLight(const SceneLight& light) {
    Light plain;
    // Any light kind other than the three named becomes None.
    plain.kind = light.kind == quadwise::LightKind::Directional ? LightKind::Directional
                 : light.kind == quadwise::LightKind::Point     ? LightKind::Point
                 : light.kind == quadwise::LightKind::Spot      ? LightKind::Spot
                                                                : LightKind::None;
    plain.colour = light.colour;
    plain.intensity = light.intensity;
    plain.reach = light.reach;
    plain.shadows = light.shadows;
    plain.leftOut = light.leftOut;
    return plain;
}

// The texture coordinates of every brush that paints a polygon of object.
std::vector<TexCoordSet> TexCoordsOf(const quadwise::Scene& scene, const SceneObject& object) {
    // Builds the sets in two passes. The first finds each distinct brush that paints some polygon
    // and gives it one zero-filled slot per corner of the whole object. The second fills those
    // slots.
    std::vector<TexCoordSet> sets;
    // Maps a brush index to its set index, with -1 while that brush has no set yet. Sets are
    // therefore ordered by first use.
    std::vector<std::int32_t> setOfBrush(scene.brushes.size(), -1);
    for (std::size_t p = 0; p < object.polygons.size(); ++p) {
        const ScenePolygon& polygon = object.polygons[p];
        if (polygon.surface >= scene.surfaces.size()) {
            continue;
        }
        for (const quadwise::BrushKind kind : PlacedKinds) {
            const SceneBrush* brush = PaintingBrush(scene, scene.surfaces[polygon.surface], kind);
            if (brush == nullptr) {
                continue;
            }
            // The pointer difference from the start of scene.brushes is the brush's index.
            const auto number = std::size_t(brush - scene.brushes.data());
            if (setOfBrush[number] < 0) {
                setOfBrush[number] = std::int32_t(sets.size());
                TexCoordSet set;
                set.brush = std::uint32_t(number);
                std::size_t corners = 0;
                for (const ScenePolygon& each : object.polygons) {
                    corners += each.cornerCount;
                }
                // The slot count is the sum of every polygon's cornerCount: a triangle and a quad
                // give 7 slots.
                set.corners.assign(corners, {0.0f, 0.0f});
                sets.push_back(std::move(set));
            }
        }
    }
    // No brush paints this object, so the second walk is skipped.
    if (sets.empty()) {
        return sets;
    }
    // corner runs across all polygons. With a triangle first, the quad's corners land in slots 3
    // to 6. Slots of polygons a brush does not paint stay (0, 0).
    std::size_t corner = 0;
    for (const ScenePolygon& polygon : object.polygons) {
        for (TexCoordSet& set : sets) {
            const SceneBrush& brush = scene.brushes[set.brush];
            const bool paints =
                polygon.surface < scene.surfaces.size() &&
                scene.surfaces[polygon.surface].Brush(brush.kind) == std::int32_t(set.brush);
            if (!paints) {
                continue;
            }
            const auto places = PolygonTexCoords(brush, object, polygon);
            for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
                set.corners[corner + k] = places[k];
            }
        }
        corner += polygon.cornerCount;
    }
    return sets;
}

// Points, polygons, normals and texture coordinates are filled only for a converted object. Names,
// frame, statistics and light are filled for every object.
Object PublicObject(const quadwise::Scene& scene, const SceneObject& object) {
    Object plain;
    plain.name = Utf8FromLatin1(object.name);
    // nameBytes keeps the original bytes next to the UTF-8 form.
    plain.nameBytes = object.name;
    plain.parent = object.parent;
    plain.origin = object.frame.origin;
    plain.axes = object.frame.axes;
    plain.hasMesh = object.converted;
    if (object.converted) {
        plain.points = object.points;
        plain.polygons.reserve(object.polygons.size());
        for (const ScenePolygon& polygon : object.polygons) {
            plain.polygons.push_back({polygon.corners, polygon.cornerCount, polygon.surface});
        }
        CornerNormals normals = ShadeObject(object, scene.surfaces);
        plain.normals = std::move(normals.normals);
        plain.cornerNormals = std::move(normals.corners);
        plain.texCoords = TexCoordsOf(scene, object);
    }
    plain.sharpEdges = object.sharpEdges;
    plain.holeEdges = object.holeEdges;
    plain.crowdedEdges = object.crowdedEdges;
    plain.classified = object.classified;
    // Any class other than OpenSurface or Ambiguous is reported as ClosedVolume.
    plain.meshClass = object.meshClass == OpenSurface ? MeshClass::OpenSurface
                      : object.meshClass == Ambiguous ? MeshClass::Ambiguous
                                                      : MeshClass::ClosedVolume;
    plain.pointsIn = object.pointsIn;
    plain.facesIn = object.facesIn;
    plain.flippedFaces = object.flippedFaces;
    plain.quads = object.quads;
    plain.ambiguousPairs = object.ambiguousPairs;
    plain.guessedFronts = object.guessedFronts;
    plain.sphere = object.sphere;
    plain.radius = object.radius;
    plain.light = PublicLight(object.light);
    return plain;
}

Surface PublicSurface(const SceneSurface& surface) {
    Surface plain;
    plain.name = Utf8FromLatin1(surface.name);
    plain.nameBytes = surface.name;
    plain.colour = surface.colour;
    plain.reflect = surface.reflect;
    plain.transmit = surface.transmit;
    plain.baseColour = GltfBaseColour(surface);
    plain.metallic = GltfMetalness(surface);
    plain.roughness = GltfRoughness(surface);
    plain.transmission = ColourAverage(surface.transmit);
    plain.ior = RefractiveIndex(surface.properties.refraction);
    plain.refracts = RefractionShows(surface);
    // Emission is the base colour scaled by luminosity: a base of 0.5 with glow 0.4 gives 0.2.
    const double glow = Luminosity(surface);
    for (std::size_t i = 0; i < 3; ++i) {
        plain.emission[i] = plain.baseColour[i] * glow;
    }
    // Without a given specular, the field keeps Surface's own default.
    if (surface.specularGiven) {
        plain.specular = LinearColour(surface.specular);
    }
    plain.smooth = surface.smooth;
    plain.doubleSided = surface.doubleSided;
    plain.brushes = surface.brushes;
    return plain;
}

Brush PublicBrush(const SceneBrush& brush) {
    Brush plain;
    plain.path = Utf8FromLatin1(brush.name);
    plain.pathBytes = brush.name;
    plain.kind = BrushKind(brush.kind);
    // Only a painted brush carries pixels and a PNG. Its size and placement are copied either way.
    if (brush.Painted()) {
        plain.width = brush.width;
        plain.height = brush.height;
        plain.rgba.reserve(brush.rgb.size() / 3 * 4);
        // Each RGB triple gains an opaque alpha byte: 6 bytes of rgb become 8 of rgba. A trailing
        // partial triple is dropped.
        for (std::size_t i = 0; i + 2 < brush.rgb.size(); i += 3) {
            plain.rgba.insert(plain.rgba.end(),
                              {brush.rgb[i], brush.rgb[i + 1], brush.rgb[i + 2], 0xFF});
        }
        plain.png = brush.png;
    }
    plain.left = brush.left;
    plain.top = brush.top;
    plain.across = brush.across;
    plain.down = brush.down;
    plain.samplingAcross = PublicSampling(SamplingAcross(brush));
    plain.samplingDown = PublicSampling(SamplingDown(brush));
    plain.problem = brush.problem;
    return plain;
}

// Objects, surfaces and brushes keep their order, so the parent, surface and brush indexes copied
// into the public scene still name the same items.
Scene PublicScene(const FileConversion& conversion) {
    const quadwise::Scene& scene = conversion.scene;
    Scene plain;
    plain.objects.reserve(scene.objects.size());
    for (const SceneObject& object : scene.objects) {
        plain.objects.push_back(PublicObject(scene, object));
    }
    for (const SceneSurface& surface : scene.surfaces) {
        plain.surfaces.push_back(PublicSurface(surface));
    }
    for (const SceneBrush& brush : scene.brushes) {
        plain.brushes.push_back(PublicBrush(brush));
    }
    for (const quadwise::LeftOutPart& part : scene.leftOut) {
        plain.leftOut.push_back(PublicPart(part));
    }
    plain.leftOutText = Utf8FromLatin1(DescribeLeftOut(scene.leftOut));
    plain.unchainedFaces = conversion.unchainedFaces;
    plain.firstUnchainedFace = Utf8FromLatin1(conversion.firstUnchainedFace);
    return plain;
}

// The caller's lookup as the painter's finder: a picture is known by its path.
PictureFinder FinderOf(const LoadOptions& options, const std::string& inputPath) {
    // Without a caller lookup, pictures are searched on disk from the input path and
    // options.brushFolders.
    if (!options.pictures) {
        return FolderPictureFinder(inputPath, options.brushFolders);
    }
    // Captures options by reference, so the finder must not outlive the LoadOptions. LoadWith uses
    // it only during PaintBrushes. The path as asked becomes the picture's key.
    return [&options](const std::string& amigaPath, FoundPicture& found) {
        std::optional<std::vector<std::uint8_t>> bytes = options.pictures(amigaPath);
        if (!bytes) {
            return false;
        }
        found.key = amigaPath;
        found.bytes.assign(bytes->begin(), bytes->end());
        return true;
    };
}

// Whether value lies in least to most (a NaN does not).
bool InRange(double value, double least, double most) {
    // A NaN fails both comparisons, so it is rejected.
    return value >= least && value <= most;
}

template <typename Convert>
Conversion LoadWith(const LoadOptions& options, const std::string& inputPath, Convert convert) {
    Conversion result;
    // Zero means keep the merge's default angle and skips the range check.
    if (options.quadAngle != 0 && !InRange(options.quadAngle, LeastQuadAngle, MostQuadAngle)) {
        result.failure = Failure::Options;
        result.error = "quadAngle " + std::to_string(options.quadAngle) + " lies outside " +
                       std::to_string(LeastQuadAngle) + " to " + std::to_string(MostQuadAngle) +
                       " degrees";
        return result;
    }
    // While the redirect lives, converter messages go to the caller's callback instead of the
    // console.
    Forwarder forwarder(options.messages);
    MessageRedirect redirect(forwarder);
    try {
        QuadMerge merge;
        if (options.quadAngle > 0) {
            // Degrees to radians, then cosine: 10 degrees gives about 0.985.
            merge.agreement = std::cos(options.quadAngle * 3.14159265358979323846 / 180);
        }
        if (options.quads == QuadPairing::Best) {
            merge.pairing = BestPairing;
        }
        // An empty prefix is passed on as no prefix at all.
        const char* prefix =
            options.surfacePrefix.empty() ? nullptr : options.surfacePrefix.c_str();
        auto converted = std::make_shared<ConvertedFile>();
        converted->conversion = convert(prefix, merge);
        FileConversion& conversion = converted->conversion;
        // Pictures are looked up only for a successful conversion.
        if (conversion.failure == ConvertFailure::None) {
            PaintBrushes(conversion.scene, FinderOf(options, inputPath));
        }
        result.failure = PublicFailure(conversion.kind);
        result.error = conversion.error;
        // The public scene is built even when the conversion failed, so a partial scene reaches
        // the caller along with the failure.
        result.scene = PublicScene(conversion);
        // The shared internal conversion is what Write later reads through InternalScene.
        result.converted = std::move(converted);
    } catch (const std::bad_alloc&) {
        // Reset so that no partial scene or error survives next to the exception's failure.
        result = Conversion{};
        result.failure = Failure::Memory;
        result.error = OutOfMemory;
    } catch (const std::exception& exception) {
        result = Conversion{};
        result.failure = Failure::Load;
        result.error = exception.what();
    }
    return result;
}

// The format's row; none for a value that names no format.
const OutputFormat* RowOf(Format format) {
    // The numeric value of a Format is its row index. Values past the table give none.
    const auto row = std::size_t(format);
    return row < OutputFormats().size() ? &OutputFormats()[row] : nullptr;
}

// Only '/' separates folders, so "out/car.mtl" gives "car.mtl".
std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing slash so that folder + name joins directly. A bare name gives the empty
// folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Checks run in this order: a loaded scene, a known format, lampLux in range. Then the parts the
// format drops are collected (lamps before brushes), the writer fills memory buffers, and on
// success the companion and then the pictures are listed in beside.
Written WriteInMemory(const Conversion& file, Format format, const std::string& name,
                      const WriteOptions& options) {
    Written written;
    const quadwise::Scene* scene = InternalScene(file);
    if (file.failure != Failure::None || scene == nullptr) {
        // A conversion without a scene but also without a failure is still reported as Load.
        written.failure = file.failure != Failure::None ? file.failure : Failure::Load;
        written.error = "Nothing to write: " +
                        (file.error.empty() ? std::string("no file is loaded") : file.error);
        return written;
    }
    if (RowOf(format) == nullptr) {
        written.failure = Failure::Write;
        written.error = "Cannot write '" + name + "': no such format";
        return written;
    }
    if (!InRange(options.lampLux, LeastLampLux, MostLampLux)) {
        written.failure = Failure::Options;
        written.error = "lampLux " + std::to_string(options.lampLux) + " lies outside " +
                        std::to_string(LeastLampLux) + " to " + std::to_string(MostLampLux);
        return written;
    }
    const OutputFormat& row = *RowOf(format);
    for (const auto& parts : {LampsLeftOut(*scene, row), BrushesLeftOut(*scene, row)}) {
        for (const quadwise::LeftOutPart& part : parts) {
            written.leftOut.push_back(PublicPart(part));
        }
    }
    OutputFiles files;
    files.output = name;
    files.outputBytes = &written.output;
    std::vector<std::uint8_t> companion;
    // An empty companion extension, whose first character is zero, means the format has none.
    if (*row.companionExtension != 0) {
        files.companion = CompanionName(name, row.companionExtension);
        files.companionName = BaseNameOf(files.companion);
        files.companionBytes = &companion;
    }
    // One entry per brush. Entries stay empty for unpainted brushes and for formats that keep
    // their pictures inside the output.
    files.pictureNames.assign(scene->brushes.size(), "");
    std::vector<WrittenFile> pictures;
    if (row.picturesBeside) {
        for (std::size_t number = 0; number < scene->brushes.size(); ++number) {
            const SceneBrush& brush = scene->brushes[number];
            if (!brush.Painted()) {
                continue;
            }
            // "out/car.obj" with brush 0 gives "car.brush1.png".
            files.pictureNames[number] = BaseNameOf(BrushPictureName(name, number));
            const std::vector<std::uint8_t>& png =
                row.pictureBeside != nullptr ? row.pictureBeside(brush) : brush.png;
            pictures.push_back({files.pictureNames[number], png});
        }
    }
    WriteSettings settings;
    settings.lampLux = options.lampLux;
    std::string error;
    // Starts at Write, so a writer that fails without setting kind still reports a write failure.
    FailureKind kind = FailureKind::Write;
    if (!row.write(*scene, files, settings, error, kind)) {
        written.failure = PublicFailure(kind);
        written.error = error;
        // On failure no partial output is returned and beside stays empty.
        written.output.clear();
        return written;
    }
    if (files.companionBytes != nullptr) {
        written.beside.push_back({files.companionName, std::move(companion)});
    }
    for (WrittenFile& picture : pictures) {
        written.beside.push_back(std::move(picture));
    }
    return written;
}

} // namespace

const char* Version() {
    return "1.0.0";
}

// A value outside the listed cases gets "load".
const char* FailureName(Failure failure) {
    switch (failure) {
    case Failure::None:
        return "none";
    case Failure::Load:
        return "load";
    case Failure::Damaged:
        return "damaged";
    case Failure::TooLarge:
        return "too-large";
    case Failure::Memory:
        return "memory";
    case Failure::Stage:
        return "stage";
    case Failure::NoMesh:
        return "no-mesh";
    case Failure::Write:
        return "write";
    case Failure::Options:
        return "options";
    }
    return "load";
}

// Rebuilds an internal light from the public one. Only kind, intensity and reach are set before
// the internal computation.
double PhotometricIntensity(const Light& light, double lampLux) {
    SceneLight inside;
    inside.kind = light.kind == LightKind::Directional ? quadwise::LightKind::Directional
                  : light.kind == LightKind::Point     ? quadwise::LightKind::Point
                  : light.kind == LightKind::Spot      ? quadwise::LightKind::Spot
                                                       : quadwise::LightKind::None;
    inside.intensity = light.intensity;
    inside.reach = light.reach;
    return quadwise::PhotometricIntensity(inside, lampLux);
}

Conversion Load(const std::string& path, const LoadOptions& options) {
    return LoadWith(options, path, [&path](const char* prefix, const QuadMerge& merge) {
        return ConvertFile(path.c_str(), prefix, merge);
    });
}

Conversion Load(const std::uint8_t* data, std::size_t size, const LoadOptions& options) {
    // In-memory input has no path, so an empty path goes to LoadWith and on to the folder finder.
    return LoadWith(options, std::string(), [&](const char* prefix, const QuadMerge& merge) {
        return ConvertFileBytes(data, size, prefix, merge);
    });
}

const char* FormatName(Format format) {
    return RowOf(format) != nullptr ? RowOf(format)->name : "";
}

const char* FormatExtension(Format format) {
    return RowOf(format) != nullptr ? RowOf(format)->extension : "";
}

const char* CompanionExtension(Format format) {
    return RowOf(format) != nullptr ? RowOf(format)->companionExtension : "";
}

std::optional<Format> FindFormat(std::string_view name) {
    const std::vector<OutputFormat>& rows = OutputFormats();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (name == rows[i].name) {
            return Format(i);
        }
    }
    return std::nullopt;
}

// Exceptions from writing become a Memory or Write failure naming the output, and messages are
// forwarded as in Load.
Written Write(const Conversion& file, Format format, const std::string& name,
              const WriteOptions& options) {
    Forwarder forwarder(options.messages);
    MessageRedirect redirect(forwarder);
    try {
        return WriteInMemory(file, format, name, options);
    } catch (const std::bad_alloc&) {
        Written written;
        written.failure = Failure::Memory;
        written.error = "Out of memory writing '" + name + "'";
        return written;
    } catch (const std::exception& exception) {
        Written written;
        written.failure = Failure::Write;
        written.error = "Cannot write '" + name + "': " + exception.what();
        return written;
    }
}

Written WriteFiles(const Conversion& file, Format format, const std::string& path,
                   const WriteOptions& options) {
    // A failed Write touches no file.
    Written written = Write(file, format, path, options);
    if (!written) {
        return written;
    }
    try {
        // What goes beside the output first: an output in place always has
        // its materials and pictures.
        const std::string folder = FolderOf(path);
        std::string error;
        for (const WrittenFile& beside : written.beside) {
            // The first companion or picture that cannot be written stops the loop, and the main
            // output is then not written.
            if (!WriteWholeFile(folder + beside.name,
                                std::string(beside.bytes.begin(), beside.bytes.end()), error)) {
                written.failure = Failure::Write;
                written.error = error;
                return written;
            }
        }
        if (!WriteWholeFile(path, std::string(written.output.begin(), written.output.end()),
                            error)) {
            written.failure = Failure::Write;
            written.error = error;
        }
    } catch (const std::bad_alloc&) {
        written.failure = Failure::Memory;
        written.error = "Out of memory writing '" + path + "'";
    }
    return written;
}

} // namespace quadwise::api
