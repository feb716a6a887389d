/*
 * Test helpers that write TDDD bytes to a uniquely named temporary file and load it with an
 * ImagineLoader that builds PolyFace objects. Each Loaded takes ownership of the root and holds a
 * copy of the error text that lasts for the whole run. LoadBytesWithin runs the same load on a
 * thread so that a stuck loader fails its test instead of hanging the suite.
 */
#include "support/LoaderFiles.h"

#include "imagine/ImagineLoader.h"
#include "mesh/PolyFace.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

using namespace quadwise;

namespace {

// The process id and an atomic serial number keep names apart across parallel test processes and
// threads.
std::string UniquePath(const char* stem) {
    static std::atomic<int> serial{0};
    return testing::TempDir() + "quadwise_" + stem + "_" + std::to_string(::getpid()) + "_" +
           std::to_string(serial++) + ".tddd";
}

// A formatted error text lives in its loader; a copy kept for the whole run
// outlives it, and an element of a set never moves.
const char* KeepText(const char* text) {
    // The mutex guards the set, because loads may run on worker threads; the same text is stored
    // only once.
    static std::mutex mutex;
    static std::set<std::string> texts;
    if (text == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    return texts.insert(text).first->c_str();
}

Loaded RunLoad(ImagineLoader& loader, const char* path) {
    // The callback must be set before Load, or the loader has nothing to build objects with.
    loader.createObject = CreatePolyFace;
    Loaded loaded;
    loaded.root.reset(loader.Load(path));
    loaded.error = KeepText(loader.error);
    return loaded;
}

} // namespace

LoaderFile::LoaderFile(const std::vector<std::uint8_t>& bytes) : path(UniquePath("loader")) {
    // Written here rather than by WriteBytesToFile, which hands fwrite the null
    // data pointer of an empty vector.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // An empty vector skips fwrite and leaves an empty file. A failed open, a short write or a
    // failed close only records a test failure; the object is still built.
    bool written = file != nullptr;
    if (written && !bytes.empty()) {
        written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    if (file != nullptr && std::fclose(file) != 0) {
        written = false;
    }
    if (!written) {
        ADD_FAILURE() << "cannot write " << path;
    }
}

LoaderFile::~LoaderFile() {
    std::remove(path.c_str());
}

std::string MissingFilePath() {
    // The remove clears any leftover file of that name, so the path is known to be absent.
    std::string path = UniquePath("missing");
    std::remove(path.c_str());
    return path;
}

Loaded LoadPath(const char* path) {
    ImagineLoader loader;
    return RunLoad(loader, path);
}

Loaded LoadBytes(const std::vector<std::uint8_t>& bytes) {
    LoaderFile file(bytes);
    return LoadPath(file.Path());
}

bool LoadBytesWithin(const std::vector<std::uint8_t>& bytes, int seconds, Loaded& loaded) {
    // The file and the loader must outlive a thread that never returns.
    auto* file = new LoaderFile(bytes);
    auto* loader = new ImagineLoader;
    std::promise<Loaded> promise;
    std::future<Loaded> result = promise.get_future();
    // The promise moves into the lambda, so the worker can still set its value after being
    // detached.
    std::thread worker([file, loader, promise = std::move(promise)]() mutable {
        promise.set_value(RunLoad(*loader, file->Path()));
    });
    if (result.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        worker.detach();
        return false;
    }
    worker.join();
    loaded = result.get();
    delete loader;
    delete file;
    return true;
}

std::vector<Object*> ChildrenOf(const Object& object) {
    std::vector<Object*> children;
    // The link whose next is null ends the list and is not a child, so it is never cast or
    // returned.
    for (Link* link = object.children.First(); link->next != nullptr; link = link->next) {
        children.push_back(static_cast<Object*>(static_cast<Node*>(link)));
    }
    return children;
}

void CountOnlyChunk(IffBuilder& out, const char* id, std::uint32_t count) {
    std::size_t size = out.Begin(id);
    out.U16(count);
    out.End(size);
}

// Restores DefaultMemoryBudget whatever budget the test set, even when a failed assertion returns
// early.
BudgetGuard::~BudgetGuard() {
    SetMemoryBudget(DefaultMemoryBudget);
}
