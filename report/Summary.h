// The counts of a whole batch, the summary table printed at its end, and the
// line printed for each finished file.
#pragma once

#include "mesh/LeftOut.h"
#include "report/FileReport.h"

#include <array>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quadwise {

struct BatchSummary {
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    std::size_t closed = 0;
    std::size_t open = 0;
    std::size_t ambiguous = 0;
    std::int64_t quadsMerged = 0;
    // How triangles were paired into quads ("best", "greedy" or "as Quadwise"),
    // and the largest angle between the normals of a pair, in degrees.
    std::string quadPairing = "greedy";
    double quadAngle = 0.81;
    std::int64_t ambiguousPairs = 0;
    std::int64_t objectsOut = 0;
    std::int64_t surfacesOut = 0;
    std::size_t withLeftOut = 0; // files converted with parts of the file left out
    // The parts whole files left out, by kind.
    std::array<std::int64_t, std::size_t(LastPartKind) + 1> partsLeftOut{};
    std::size_t withFlipped = 0; // files converted with faces turned round
    // Files converted with holes in otherwise closed parts, with edges of
    // more than two faces, and with open parts whose front was chosen.
    std::size_t withHoles = 0;
    std::size_t withCrowdedEdges = 0;
    std::size_t withGuessedFronts = 0;
    double seconds = 0;
    std::vector<std::string> warnings; // from walking the inputs
    // Files kept as an earlier run converted them (--update), and outputs
    // of inputs that are gone.
    std::size_t reused = 0;
    std::vector<std::string> stale;
};

// Adds one file's outcome to the counts of the summary.
void Tally(BatchSummary& summary, const FileReport& file);

// The summary table: counts, each failure grouped by reason with its file,
// mesh classes, quads, wall time and files per second. files holds at least
// the failures, in the order the library was walked.
void WriteSummary(std::ostream& out, const std::vector<FileReport>& files,
                  const BatchSummary& summary);

// How the quads were made, for people: "best pairing, normals within 0.81 degrees".
std::string QuadPairingText(const BatchSummary& summary);

// One line for a finished file, as printed when standard error is no terminal.
std::string FinishedLine(const FileReport& file);

} // namespace quadwise
