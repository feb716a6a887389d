/*
 * Builds one JSON document from a batch's file reports and its summary and writes it to path. Each
 * file gets an entry with its input, relative path and status. Files that were not skipped add
 * their output, counts, left-out parts, brush problems and console text, and failed files also add
 * the failure's reason, key and text. The summary's counts follow, with its warnings and stale
 * outputs turned into UTF-8. The document is serialised with a two-space indent, and
 * WriteWholeFile writes it and reports any error.
 */
#include "report/JsonResults.h"

#include "mesh/LeftOut.h"

#include "system/Text.h"
#include "system/WholeFile.h"

#include <nlohmann/json.hpp>

namespace quadwise {

namespace {

// Outcome counts hold -1 where unknown, so any negative value becomes JSON null rather than a
// count: -1 gives null, while 0 stays 0.
nlohmann::json Number(std::int64_t value) {
    return value < 0 ? nlohmann::json(nullptr) : nlohmann::json(value);
}

} // namespace

bool WriteJsonResults(const std::string& path, const std::vector<FileReport>& files,
                      const BatchSummary& summary, std::string& error) {
    nlohmann::json results;
    results["files"] = nlohmann::json::array();
    for (const FileReport& file : files) {
        nlohmann::json entry = {
            {"input", Utf8FromSystemText(file.path)},
            {"relative", Utf8FromSystemText(file.relative)},
            {"status", StatusText(file.status)},
        };
        // A skipped file's entry keeps only input, relative and status, since its outcome holds
        // nothing of its own.
        if (file.status != FileStatus::Skipped) {
            entry["output"] = Utf8FromSystemText(file.output);
            const Outcome& outcome = file.outcome;
            const std::string classification = ClassText(outcome);
            const std::string leftOut = LeftOut(outcome);
            // An empty class text means no object was classified, so scripts see null rather than
            // an empty string.
            entry["classification"] =
                classification.empty() ? nlohmann::json(nullptr) : nlohmann::json(classification);
            entry["pointsIn"] = Number(outcome.pointsIn);
            entry["facesIn"] = Number(outcome.facesIn);
            entry["pointsOut"] = Number(outcome.pointsOut);
            entry["polygonsOut"] = Number(outcome.polygonsOut);
            entry["quadsMerged"] = Number(outcome.quads);
            entry["ambiguousPairs"] = Number(outcome.ambiguousPairs);
            entry["objects"] = Number(outcome.objects);
            entry["objectsOut"] = Number(outcome.objectsOut);
            entry["surfacesOut"] = Number(outcome.surfacesOut);
            entry["reused"] = file.reused;
            entry["flippedFaces"] = Number(outcome.flippedFaces);
            entry["holeEdges"] = Number(outcome.holeEdges);
            entry["crowdedEdges"] = Number(outcome.crowdedEdges);
            entry["guessedFronts"] = Number(outcome.guessedFronts);
            // LeftOut returns Latin-1 text from old files, so it is converted to UTF-8 here; an
            // empty text becomes null.
            entry["leftOut"] =
                leftOut.empty() ? nlohmann::json(nullptr) : nlohmann::json(Utf8FromLatin1(leftOut));
            // The array is always present, possibly empty, and a part carries "reason" only when
            // it has one.
            entry["leftOutParts"] = nlohmann::json::array();
            for (const LeftOutPart& part : outcome.leftOutParts) {
                nlohmann::json item = {{"kind", PartKey(part.kind)},
                                       {"name", Utf8FromLatin1(part.name)},
                                       {"count", part.count}};
                if (!part.reason.empty()) {
                    item["reason"] = Utf8FromLatin1(part.reason);
                }
                entry["leftOutParts"].push_back(item);
            }
            entry["brushProblems"] = nlohmann::json::array();
            for (const BrushProblem& brush : outcome.brushProblems) {
                entry["brushProblems"].push_back({{"name", Utf8FromLatin1(brush.name)},
                                                  {"problem", Utf8FromSystemText(brush.problem)}});
            }
            entry["messages"] = Utf8FromSystemText(Messages(file));
            // The converter's console text exactly as Quadwise prints it.
            entry["standardOutput"] = Utf8FromSystemText(file.standardOutput);
            entry["standardError"] = Utf8FromSystemText(file.standardError);
        }
        // FailureReason gives the summary's group, so Load and Damaged both read "load error",
        // while FailureKey keeps them apart as "load" and "damaged".
        if (file.status == FileStatus::Failed) {
            entry["reason"] = FailureReason(file.outcome.failure);
            entry["failure"] = FailureKey(file.outcome.failure);
            entry["error"] = Utf8FromSystemText(file.outcome.failureText);
        }
        results["files"].push_back(entry);
    }
    // Warnings and stale output paths are system text and are converted one by one before they go
    // into the summary.
    std::vector<std::string> warnings;
    for (const std::string& warning : summary.warnings) {
        warnings.push_back(Utf8FromSystemText(warning));
    }
    std::vector<std::string> stale;
    for (const std::string& output : summary.stale) {
        stale.push_back(Utf8FromSystemText(output));
    }
    results["summary"] = {
        {"converted", summary.converted},
        {"failed", summary.failed},
        {"skipped", summary.skipped},
        {"closedVolumes", summary.closed},
        {"openSurfaces", summary.open},
        {"ambiguousObjects", summary.ambiguous},
        {"quadsMerged", summary.quadsMerged},
        {"quadPairing", summary.quadPairing},
        {"quadAngleDegrees", summary.quadAngle},
        {"ambiguousPairs", summary.ambiguousPairs},
        {"objectsOut", summary.objectsOut},
        {"surfacesOut", summary.surfacesOut},
        {"withLeftOut", summary.withLeftOut},
        {"reused", summary.reused},
        {"stale", stale},
        {"withHoles", summary.withHoles},
        {"withCrowdedEdges", summary.withCrowdedEdges},
        {"withGuessedFronts", summary.withGuessedFronts},
        {"seconds", summary.seconds},
        {"warnings", warnings},
    };
    std::string text;
    // dump throws when a string is not valid UTF-8 under the library's default strict handling;
    // the message is then returned in error with the path, and nothing is written.
    try {
        text = results.dump(2);
    } catch (const nlohmann::json::exception& exception) {
        error = "cannot write '" + path + "': " + exception.what();
        return false;
    }
    // A final newline is added after the closing brace.
    return WriteWholeFile(path, text + "\n", error);
}

} // namespace quadwise
