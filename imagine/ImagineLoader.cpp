#include "imagine/ImagineLoader.h"

#include "imagine/ChunkReaders.h"
#include "system/Console.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace quadwise {

ImagineLoader::~ImagineLoader() {
    parentStack.Release();
    ReleaseReplacedRoots();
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
    return Load(FileOpen(fileName, "rb"));
}

Object* ImagineLoader::Load(FileHandle opened) {
    root = nullptr;
    overrunBytes = 0;
    if (OpenForm(opened) != FourCC("TDDD")) {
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
    if (!keepEveryTopLevel) {
        ReleaseReplacedRoots();
    }
    if (error == nullptr && root != nullptr) {
        CheckIndices(*root);
    }
    if (error != nullptr) {
        ReleaseReplacedRoots();
        delete root;
        root = nullptr;
    }
    Object* result = root;
    root = nullptr;
    return result;
}

bool ImagineLoader::LoadEvery(const char* fileName, List& topLevel) {
    return LoadEvery(FileOpen(fileName, "rb"), topLevel);
}

bool ImagineLoader::LoadEvery(FileHandle opened, List& topLevel) {
    keepEveryTopLevel = true;
    Object* last = Load(opened);
    keepEveryTopLevel = false;
    if (last == nullptr) {
        return error == nullptr;
    }
    replacedRoots.Append(last);
    topLevel.SpliceAfter(topLevel.endSentinel.prev, replacedRoots);
    return true;
}

void ImagineLoader::ReadObject(Object* parent) {
    Object* current = parent;
    while (MoreChunks()) {
        std::uint32_t id = EnterChunk();
        if (id == FourCC("DESC")) {
            // A description that the end of the file cuts short is damaged,
            // whatever its chunks made of the bytes that are there; only its
            // final pad byte may be missing.
            const bool cutShort = AtEnd() || EndsPastFile(declaredSize);
            Object* object = ReadDescription(current);
            if (error == nullptr && cutShort) {
                SetDamagedFormat("File ends inside the description of '%s'", object->name);
            }
            if (error != nullptr) {
                // An object under root goes with the tree; a top-level one is ours.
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
                    SetError(OutOfMemory, ErrorKind::Memory);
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
        SetError(OutOfMemory, ErrorKind::Memory);
        return nullptr;
    }
    ++descriptionCount;
    if (parent != nullptr) {
        AddChild(parent, object);
    }
    while (MoreChunks()) {
        std::uint32_t id = EnterChunk();
        chunkSize = chunkBytes;
        switch (id) {
        case FourCC("NAME"):
            ReadName(*this, *object);
            break;
        case FourCC("POSI"):
            ReadPosition(*this, *object);
            break;
        case FourCC("AXIS"):
            ReadAxis(*this, *object);
            break;
        case FourCC("PNTS"):
            ReadPoints(*this, *object, CountWidth::Bits16);
            break;
        case FourCC("PNT2"):
            ReadPoints(*this, *object, CountWidth::Bits32);
            break;
        case FourCC("EDGE"):
            ReadEdges(*this, *object, CountWidth::Bits16);
            break;
        case FourCC("EDG2"):
            ReadEdges(*this, *object, CountWidth::Bits32);
            break;
        case FourCC("FACE"):
            ReadFaces(*this, *object, CountWidth::Bits16);
            break;
        case FourCC("FAC2"):
            ReadFaces(*this, *object, CountWidth::Bits32);
            break;
        case FourCC("CLST"):
            ReadFaceColours(*this, *object, ColourList::Colour, CountWidth::Bits16);
            break;
        case FourCC("CLS2"):
            ReadFaceColours(*this, *object, ColourList::Colour, CountWidth::Bits32);
            break;
        case FourCC("RLST"):
            ReadFaceColours(*this, *object, ColourList::Reflect, CountWidth::Bits16);
            break;
        case FourCC("RLS2"):
            ReadFaceColours(*this, *object, ColourList::Reflect, CountWidth::Bits32);
            break;
        case FourCC("TLST"):
            ReadFaceColours(*this, *object, ColourList::Transmit, CountWidth::Bits16);
            break;
        case FourCC("TLS2"):
            ReadFaceColours(*this, *object, ColourList::Transmit, CountWidth::Bits32);
            break;
        case FourCC("COLR"):
            ReadObjectColour(*this, *object, ColourList::Colour);
            break;
        case FourCC("REFL"):
            ReadObjectColour(*this, *object, ColourList::Reflect);
            break;
        case FourCC("TRAN"):
            ReadObjectColour(*this, *object, ColourList::Transmit);
            break;
        case FourCC("PRP1"):
            ReadProperties(*this, *object, PropertyChunk::Prp1);
            break;
        case FourCC("EFLG"):
        case FourCC("EFL2"):
            // Only shading uses them, and Quadwise writes none.
            if (keepEveryTopLevel) {
                ReadEdgeFlags(*this, *object,
                              id == FourCC("EFLG") ? CountWidth::Bits16 : CountWidth::Bits32);
            }
            break;
        default:
            if (keepEveryTopLevel) {
                ReadWholeFileChunk(id, *object);
            }
            break; // BBOX and the rest are not converted
        }
        LeaveChunk();
    }
    if (described) {
        described(*object);
    }
    return object;
}

void ImagineLoader::ReadWholeFileChunk(std::uint32_t id, Object& object) {
    switch (id) {
    case FourCC("SHAP"):
        ReadShape(*this, object, LampWord::Shap);
        break;
    case FourCC("SHP2"):
        ReadShape(*this, object, LampWord::Shp2);
        break;
    case FourCC("PRP2"):
        ReadProperties(*this, object, PropertyChunk::Prp2);
        break;
    case FourCC("SIZE"):
        ReadSize(*this, object);
        break;
    case FourCC("SPC1"):
        ReadSpecular(*this, object);
        break;
    case FourCC("PRP0"):
        ReadOldProperties(*this, object);
        break;
    case FourCC("INTS"):
    case FourCC("INT1"):
        ReadIntensity(*this, object, id == FourCC("INT1"));
        break;
    case FourCC("TXT1"):
    case FourCC("TXT2"):
    case FourCC("TXT3"):
    case FourCC("TXT4"):
        ReadFileName(*this, object, id, NamedFile::Texture);
        break;
    case FourCC("BRS1"):
    case FourCC("BRS2"):
    case FourCC("BRS3"):
    case FourCC("BRS4"):
    case FourCC("BRS5"):
        ReadFileName(*this, object, id, NamedFile::Brush);
        break;
    case FourCC("FORD"):
    case FourCC("FOR2"):
        // The real points follow from the cross sections by Imagine's own
        // rules, which no document gives.
        object.forms = true;
        break;
    case FourCC("FGR1"):
    case FourCC("FGR2"):
    case FourCC("FGR3"):
    case FourCC("FGR4"):
        ++object.faceSubgroups;
        break;
    case FourCC("STND"):
        ++object.states;
        break;
    case FourCC("BBOX"):
        // The bounding box follows from the points.
        break;
    default:
        try {
            object.unreadChunks.push_back(id);
        } catch (const std::bad_alloc&) {
            SetError(OutOfMemory, ErrorKind::Memory);
        }
        break;
    }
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

FailureKind ImagineLoader::LoadFailure() const {
    switch (errorKind) {
    case ErrorKind::Memory:
        return FailureKind::Memory;
    case ErrorKind::Damaged:
        return FailureKind::Damaged;
    case ErrorKind::None:
    case ErrorKind::Other:
        break;
    }
    return FailureKind::Load;
}

void ImagineLoader::NoteUnchainedFace(std::int32_t index) {
    char note[sizeof firstUnchainedFace];
    // The message as users' scripts match it, spacing included.
    std::snprintf(note, sizeof note, "Imagine Loader : Internal logic error in FACE %ld",
                  long(index));
    PutLine(note);
    if (unchainedFaces++ == 0) {
        std::memcpy(firstUnchainedFace, note, sizeof note);
    }
}

bool ImagineLoader::FileEndsInside(const char* chunkName) {
    if (!AtEnd()) {
        return false;
    }
    SetDamagedFormat("File ends inside %s", chunkName);
    return true;
}

void ImagineLoader::CheckIndices(const Object& root) {
    // Every description is checked when every one is converted; the walk
    // keeps its own stack, since descriptions nest as deep as a file likes.
    CheckObjectIndices(root);
    if (!keepEveryTopLevel) {
        return;
    }
    List* lists[2] = {&replacedRoots, const_cast<List*>(&root.children)};
    ValueStack<Link*> pending;
    for (List* list : lists) {
        if (!list->IsEmpty() && !pending.Push(list->First())) {
            SetError(OutOfMemory, ErrorKind::Memory);
            pending.Release();
            return;
        }
    }
    while (error == nullptr && !pending.IsEmpty()) {
        Link* link = pending.Pop();
        if (link->next == nullptr) {
            continue;
        }
        const Object& object = *static_cast<Object*>(static_cast<Node*>(link));
        CheckObjectIndices(object);
        if (!pending.Push(link->next) ||
            (!object.children.IsEmpty() && !pending.Push(object.children.First()))) {
            SetError(OutOfMemory, ErrorKind::Memory);
        }
    }
    pending.Release();
}

void ImagineLoader::CheckObjectIndices(const Object& object) {
    for (std::int32_t i = 0; i < object.edges.count; ++i) {
        const IndexedEdge* edge = object.edges[i];
        if (edge->point0 < 0 || edge->point0 >= object.points.count || edge->point1 < 0 ||
            edge->point1 >= object.points.count) {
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

} // namespace quadwise
