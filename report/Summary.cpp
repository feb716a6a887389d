/*
 * Adds up each file's report into a BatchSummary and prints that summary as a table, plus one line
 * for each finished file. Tally is called once per file and only changes the conversion counts,
 * the mesh-class counts and the left-out and problem counts. The wall time, reused files, stale
 * outputs, walk warnings and quad settings come into the summary some other way. WriteSummary
 * reads the finished summary, and it also reads the file list again so it can group the failures
 * by reason.
 */
#include "report/Summary.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <sstream>

namespace quadwise {

void Tally(BatchSummary& summary, const FileReport& file) {
    const Outcome& outcome = file.outcome;
    switch (file.status) {
    case FileStatus::Converted:
        ++summary.converted;
        // Adding a bool counts true as 1. A converted file that was never classified counts in
        // none of the three classes, so closed, open and ambiguous can add up to less than
        // converted.
        summary.closed += outcome.classified && outcome.meshClass == ClosedVolume;
        summary.open += outcome.classified && outcome.meshClass == OpenSurface;
        summary.ambiguous += outcome.classified && outcome.meshClass == Ambiguous;
        // A negative count is clamped to zero, so it adds nothing instead of lowering the total.
        summary.quadsMerged += std::max<std::int64_t>(outcome.quads, 0);
        summary.ambiguousPairs += std::max<std::int64_t>(outcome.ambiguousPairs, 0);
        summary.objectsOut += std::max<std::int64_t>(outcome.objectsOut, 0);
        summary.surfacesOut += std::max<std::int64_t>(outcome.surfacesOut, 0);
        // withLeftOut counts files, while partsLeftOut below adds up the parts themselves, kept by
        // kind.
        summary.withLeftOut += !LeftOut(outcome).empty();
        for (const LeftOutPart& part : outcome.leftOutParts) {
            // The array has LastPartKind + 1 entries, so a kind is only in range up to
            // LastPartKind.
            summary.partsLeftOut[std::size_t(part.kind)] += part.count;
        }
        summary.withFlipped += outcome.flippedFaces > 0;
        summary.withHoles += outcome.holeEdges > 0;
        summary.withCrowdedEdges += outcome.crowdedEdges > 0;
        summary.withGuessedFronts += outcome.guessedFronts > 0;
        break;
    case FileStatus::Failed:
        ++summary.failed;
        break;
    case FileStatus::Skipped:
        ++summary.skipped;
        break;
    }
}

void WriteSummary(std::ostream& out, const std::vector<FileReport>& files,
                  const BatchSummary& summary) {
    // The label is left-aligned in 24 columns and the value right-aligned in 10. setw pads but
    // never cuts, so a longer label pushes its value to the right.
    auto row = [&out](const std::string& label, const std::string& value) {
        out << "  " << std::left << std::setw(24) << label << std::right << std::setw(10) << value
            << "\n";
    };
    out << "Summary\n";
    row("converted", std::to_string(summary.converted));
    if (summary.reused > 0) {
        row("  of them unchanged", std::to_string(summary.reused));
    }
    row("failed", std::to_string(summary.failed));
    // Groups in the order of their names.
    std::map<std::string, std::vector<const FileReport*>> byReason;
    for (const FileReport& file : files) {
        if (file.status == FileStatus::Failed) {
            // Inside a group, files keep the order they have in files, which is the order of the
            // walk.
            byReason[FailureReason(file.outcome.failure)].push_back(&file);
        }
    }
    for (const auto& [reason, failures] : byReason) {
        row("  " + reason, std::to_string(failures.size()));
        for (const FileReport* file : failures) {
            out << "      " << file->path << ": " << file->outcome.failureText << "\n";
        }
    }
    row("skipped (not TDDD)", std::to_string(summary.skipped));
    if (!summary.stale.empty()) {
        row("stale (input gone)", std::to_string(summary.stale.size()));
        for (const std::string& output : summary.stale) {
            out << "      " << output << "\n";
        }
    }
    row("closed volumes", std::to_string(summary.closed));
    row("open surfaces", std::to_string(summary.open));
    row("ambiguous objects", std::to_string(summary.ambiguous));
    if (summary.withHoles > 0) {
        row("with holes", std::to_string(summary.withHoles));
    }
    if (summary.withCrowdedEdges > 0) {
        row("with edges of 3+ faces", std::to_string(summary.withCrowdedEdges));
    }
    if (summary.withGuessedFronts > 0) {
        row("with a front chosen", std::to_string(summary.withGuessedFronts));
    }
    row("objects written", std::to_string(summary.objectsOut));
    row("surfaces written", std::to_string(summary.surfacesOut));
    if (summary.withLeftOut > 0) {
        row("with parts left out", std::to_string(summary.withLeftOut));
        // Every kind is checked, but only kinds with a nonzero count get a row. The count is
        // passed to PartNoun along with the kind.
        for (std::size_t kind = 0; kind < summary.partsLeftOut.size(); ++kind) {
            if (const std::int64_t count = summary.partsLeftOut[kind]; count > 0) {
                row(std::string("  ") + PartNoun(PartKind(kind), count), std::to_string(count));
            }
        }
    }
    row("quads merged", std::to_string(summary.quadsMerged));
    out << "      " << QuadPairingText(summary) << "\n";
    row("ambiguous pairs", std::to_string(summary.ambiguousPairs));
    std::ostringstream time, rate;
    time << std::fixed << std::setprecision(2) << summary.seconds << " s";
    // Skipped files are not counted as attempted. For example, 30 converted and 2 failed in 4.00 s
    // gives 32 / 4.00 = 8.0. A time of zero prints 0.0 instead of dividing by zero.
    const std::size_t attempted = summary.converted + summary.failed;
    rate << std::fixed << std::setprecision(1)
         << (summary.seconds > 0 ? double(attempted) / summary.seconds : 0.0);
    row("wall time", time.str());
    row("files per second", rate.str());
    if (!summary.warnings.empty()) {
        row("walk warnings", std::to_string(summary.warnings.size()));
        for (const std::string& warning : summary.warnings) {
            out << "      " << warning << "\n";
        }
    }
}

std::string QuadPairingText(const BatchSummary& summary) {
    std::ostringstream text;
    // Only "as Quadwise" goes without the word " pairing". So "greedy" with 0.81 prints "greedy
    // pairing, normals within 0.81 degrees", and "as Quadwise" prints "as Quadwise, normals within
    // 0.81 degrees".
    text << summary.quadPairing << (summary.quadPairing == "as Quadwise" ? "" : " pairing")
         << ", normals within " << std::fixed << std::setprecision(2) << summary.quadAngle
         << " degrees";
    return text.str();
}

// Each prefix is padded to 11 characters so the paths line up. Every status other than Converted,
// Skipped included, is printed with the FAILED prefix.
std::string FinishedLine(const FileReport& file) {
    if (file.status == FileStatus::Converted) {
        return (file.reused ? "unchanged  " : "converted  ") + file.path + " -> " + file.output;
    }
    return "FAILED     " + file.path + ": " + FailureReason(file.outcome.failure) + ": " +
           file.outcome.failureText;
}

} // namespace quadwise
