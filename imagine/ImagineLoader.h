// Reads an Imagine TDDD object file into a tree of objects. Within an "OBJ "
// chunk, "DESC" opens an object description and the next unmatched "TOBJ"
// closes it; a description read while another is open becomes its last child.
// Errors are recorded on the stream (the first wins); every chunk loop stops at
// its next test and Load destroys whatever tree was built.
#pragma once

#include "iff/IffStream.h"
#include "mesh/Object.h"
#include "mesh/ValueStack.h"
#include "system/Failure.h"

#include <cstdint>
#include <functional>

namespace quadwise {

class ImagineLoader : public IffStream {
  public:
    // Creates one empty object with no parent, or none when memory runs out.
    Object* (*createObject)() = nullptr;
    // When set, called with every description as its DESC chunk ends, as read:
    // a caller surveys the whole file though Load keeps only the root.
    std::function<void(const Object&)> described;
    Object* root = nullptr; // owned by the loader until Load returns it
    ValueStack<Object*> parentStack;
    // Rounded size of the chunk that a chunk reader is reading.
    std::int32_t chunkSize = 0;
    // Bytes that chunk readers have read beyond the ends of their chunks.
    std::uint32_t overrunBytes = 0;

    ImagineLoader() = default;
    ~ImagineLoader();

    // Descriptions read by Load, the root's and every other.
    std::int32_t descriptionCount = 0;
    // Faces whose three edges do not chain into a triangle, each announced on
    // standard output as it is read; the first announcement is kept.
    std::int32_t unchainedFaces = 0;
    char firstUnchainedFace[64] = {};

    // What kind of failure a failed load is: Memory, Damaged or Load.
    FailureKind LoadFailure() const;
    // Announces face index of the description being read as one whose edges
    // do not chain, and counts it.
    void NoteUnchainedFace(std::int32_t index);

    // The root object, which then belongs to the caller; or none, with the reason
    // in error (none for a well-formed file that holds no object description).
    // A file with several top-level objects loads to the last of them.
    Object* Load(const char* fileName);
    // As Load, keeping every top-level object: they are appended to topLevel
    // in file order, each with its children, and belong to the caller. False
    // with the reason in error; true with nothing appended for a well-formed
    // file without object descriptions.
    bool LoadEvery(const char* fileName, List& topLevel);
    // As Load and LoadEvery on a stream already open (a file or memory),
    // which the loader closes; none is a file that cannot be opened.
    Object* Load(FileHandle opened);
    bool LoadEvery(FileHandle opened, List& topLevel);
    // Reads the body of an "OBJ " chunk that has just been entered.
    void ReadObject(Object* parent);
    // Creates an object under parent and reads a "DESC" body into it.
    Object* ReadDescription(Object* parent);
    // Ends a chunk reader: moves to the end of the chunk body, forwards or
    // backwards, but never back before the body's start.
    void FinishChunk();
    // A chunk reader that needed a byte past the end of the file has read
    // invented values: records "File ends inside <chunkName>" and returns true.
    bool FileEndsInside(const char* chunkName);

    // A count larger than its chunk reads on into the bytes that follow; one
    // such chunk is a damaged file worth converting, but a file that does it
    // again and again would make loading cost its chunk count times 65,535.
    static constexpr std::uint32_t OverrunLimit = 2u << 20;

  private:
    // Top-level objects replaced as root. They stay alive until Load ends,
    // since parentStack may still name them.
    List replacedRoots;
    // LoadEvery's mode: replaced roots are kept, and edge flags are read.
    bool keepEveryTopLevel = false;

    // The chunks only a whole file converts: shapes, lamps, surface
    // properties, and what is named as left out.
    void ReadWholeFileChunk(std::uint32_t id, Object& object);
    // Walks one container level while no error is recorded and bytes are left.
    bool MoreChunks() const;
    void ReleaseReplacedRoots();
    // The converted objects' indices must lie within their tables: the root's,
    // and under LoadEvery those of every description.
    void CheckIndices(const Object& root);
    void CheckObjectIndices(const Object& object);
};

} // namespace quadwise
