// Loader fixtures: TDDD bytes written to a temporary file, loaded through an
// ImagineLoader that builds PolyFace objects, and the chunk bodies that the
// loader tests assemble by hand in whatever order a case needs.
#pragma once

#include "mesh/Object.h"

#include "TdddBuilder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A file holding the given bytes, removed when this goes out of scope.
class LoaderFile {
  public:
    explicit LoaderFile(const std::vector<std::uint8_t>& bytes);
    ~LoaderFile();
    LoaderFile(const LoaderFile&) = delete;
    LoaderFile& operator=(const LoaderFile&) = delete;

    const char* Path() const { return path.c_str(); }

  private:
    std::string path;
};

// A file name in the test temporary directory that no file has.
std::string MissingFilePath();

struct ObjectDeleter {
    void operator()(quadwise::Object* object) const { delete object; }
};
using ObjectPointer = std::unique_ptr<quadwise::Object, ObjectDeleter>;

// What one Load gave: the root, now owned here, and the loader's error text
// (kept for the whole test run, so it outlives the loader).
struct Loaded {
    ObjectPointer root;
    const char* error = nullptr;
};

// Loads the file with a fresh loader whose callback is CreatePolyFace.
Loaded LoadPath(const char* path);
Loaded LoadBytes(const std::vector<std::uint8_t>& bytes);

// The same, on a thread: gives up after the given seconds and reports false,
// leaving the stuck loader and its thread behind, so that a walk that never
// ends fails its test instead of hanging the suite.
bool LoadBytesWithin(const std::vector<std::uint8_t>& bytes, int seconds, Loaded& loaded);

// The children of object, first to last.
std::vector<quadwise::Object*> ChildrenOf(const quadwise::Object& object);

using Point3 = std::array<double, 3>;
using EdgePair = std::array<std::uint32_t, 2>;
using FaceTriple = std::array<std::uint32_t, 3>;

// A chunk holding only a U16 count: a table too large to allocate needs no body.
void CountOnlyChunk(IffBuilder& out, const char* id, std::uint32_t count);

// FORM TDDD { OBJ { DESC { body }, TOBJ } }.
template <typename Body> std::vector<std::uint8_t> OneDescription(Body body) {
    return MakeForm("TDDD", [&](IffBuilder& out) {
        std::size_t obj = out.Begin("OBJ ");
        std::size_t desc = out.Begin("DESC");
        body(out);
        out.End(desc);
        out.Chunk("TOBJ", {});
        out.End(obj);
    });
}

// Keeps the memory budget that a test sets until the test ends, however it ends.
class BudgetGuard {
  public:
    BudgetGuard() = default;
    ~BudgetGuard();
    BudgetGuard(const BudgetGuard&) = delete;
    BudgetGuard& operator=(const BudgetGuard&) = delete;
};
