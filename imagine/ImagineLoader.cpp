#include "imagine/ImagineLoader.h"

#include "imagine/ChunkReaders.h"

ImagineLoader::~ImagineLoader() {
    parentStack.Release();
    ReleaseReplacedRoots();
}

void ImagineLoader::SetError(const char* text) {
    if (error != nullptr) {
        return;
    }
    error = text;
    delete root;
    root = nullptr;
}

void ImagineLoader::ReleaseReplacedRoots() {
    replacedRoots.DestroyElements();
}

bool ImagineLoader::MoreChunks() const {
    // Past the end of the file every header reads as an empty chunk of ID
    // 0xFFFFFFFF, which no level handles: the walk may stop there at once.
    return error == nullptr && chunkBytes > 0 && !AtEnd();
}

Object* ImagineLoader::Load(const char* fileName) {
    root = nullptr;
    overrunBytes = 0;
    if (OpenForm(fileName) != FourCC("TDDD")) {
        SetError("Bad file");
        return nullptr;
    }
    while (MoreChunks()) {
        if (EnterChunk() == FourCC("OBJ ")) {
            ReadObject(nullptr);
        }
        LeaveChunk();
    }
    Close();
    ReleaseReplacedRoots();
    if (error == nullptr && root != nullptr) {
        CheckIndices(*root);
    }
    if (error != nullptr) {
        // A failed push of the chunk stack is recorded without destroying the tree.
        delete root;
        root = nullptr;
    }
    Object* result = root;
    root = nullptr;
    return result;
}

void ImagineLoader::ReadObject(Object* parent) {
    Object* current = parent;
    while (MoreChunks()) {
        std::uint32_t id = EnterChunk();
        if (id == FourCC("DESC")) {
            Object* object = ReadDescription(current);
            if (error != nullptr) {
                // An object under root went with the tree; a top-level one is ours.
                if (current == nullptr) {
                    delete object;
                }
            } else {
                if (current == nullptr) {
                    if (root != nullptr) {
                        replacedRoots.Append(root);
                    }
                    root = object;
                }
                if (parentStack.Push(current)) {
                    current = object;
                } else {
                    SetError("Out of memory");
                }
            }
        } else if (id == FourCC("TOBJ")) {
            // More TOBJ than DESC: stay at top level.
            if (!parentStack.IsEmpty()) {
                current = parentStack.Pop();
            }
        }
        LeaveChunk();
    }
}

Object* ImagineLoader::ReadDescription(Object* parent) {
    Object* object = createObject != nullptr ? createObject() : nullptr;
    if (object == nullptr) {
        SetError("Out of memory");
        return nullptr;
    }
    if (parent != nullptr) {
        AddChild(parent, object);
    }
    while (MoreChunks()) {
        std::uint32_t id = EnterChunk();
        chunkSize = chunkBytes;
        if (id == FourCC("NAME")) {
            ReadName(*this, *object);
        } else if (id == FourCC("POSI")) {
            ReadPosition(*this, *object);
        } else if (id == FourCC("AXIS")) {
            ReadAxis(*this, *object);
        } else if (id == FourCC("PNTS")) {
            ReadPoints(*this, *object);
        } else if (id == FourCC("EDGE")) {
            ReadEdges(*this, *object);
        } else if (id == FourCC("FACE")) {
            ReadFaces(*this, *object);
        } else if (id == FourCC("CLST")) {
            ReadFaceColours(*this, *object, ColourList::Colour);
        } else if (id == FourCC("RLST")) {
            ReadFaceColours(*this, *object, ColourList::Reflect);
        } else if (id == FourCC("TLST")) {
            ReadFaceColours(*this, *object, ColourList::Transmit);
        }
        LeaveChunk();
    }
    return object;
}

void ImagineLoader::FinishChunk() {
    // Readers consume at most 2 + 65,535 × 12 bytes, so these differences are small.
    std::uint32_t consumed = std::uint32_t(chunkSize) - std::uint32_t(chunkBytes);
    std::uint32_t overrun = 0;
    if (chunkSize >= 0) {
        overrun = chunkBytes < 0 ? std::uint32_t(0) - std::uint32_t(chunkBytes) : 0;
    } else {
        overrun = consumed;
    }
    if (AtEnd()) {
        // Reads at the end of the file do not move the position, so a move by
        // the counter would land before the chunk and walk the chunks before it
        // again, once per overrun until the limit. Nothing after the end is
        // left to read: stay there.
        chunkBytes = chunkSize >= 0 ? 0 : chunkSize;
    } else if (chunkSize >= 0) {
        SkipRest();
    } else {
        // A size of 2^31 or more puts the chunk's end before its start; going
        // back there would read the same headers again without end.
        Skip(WrapSubtract(0, consumed));
    }
    if (overrun > OverrunLimit - overrunBytes) {
        SetError("Chunk counts run far past the ends of their chunks");
        return;
    }
    overrunBytes += overrun;
}

void ImagineLoader::CheckIndices(const Object& object) {
    for (std::int32_t i = 0; i < object.edges.count; ++i) {
        const IndexedEdge* edge = object.edges[i];
        if (edge->point0 >= object.points.count || edge->point1 >= object.points.count) {
            SetError("Bad point index in EDGE");
            return;
        }
    }
    for (std::int32_t i = 0; i < object.faces.count; ++i) {
        const IndexedFace* face = object.faces[i];
        if (face->edge0 >= object.edges.count || face->edge1 >= object.edges.count ||
            face->edge2 >= object.edges.count) {
            SetError("Bad edge index in FACE");
            return;
        }
    }
}
