/*
 * Turns a list of left-out parts into one line of text for people, plus a short key for scripts.
 * WordsOf gives each kind its singular and plural noun and says whether its names are quoted.
 * DescribeLeftOut walks the kinds in enum order, making two passes over the parts for each kind.
 * The first pass adds up the counts and checks whether all the reasons agree. The second pass
 * lists the names, stopping at NamesShown of them.
 */
#include "mesh/LeftOut.h"

#include <cstdint>

namespace quadwise {

namespace {

struct KindWords {
    const char* one;
    const char* many;
    // True puts the name in single quotes. False shows it as written, or "unnamed" when it is
    // empty.
    bool quoted; // an object's name; a file name goes as it stands
};

KindWords WordsOf(PartKind kind) {
    switch (kind) {
    case PartKind::Lamp:
        return {"lamp", "lamps", true};
    case PartKind::ProceduralTexture:
        return {"procedural texture", "procedural textures", false};
    case PartKind::BrushMap:
        return {"brush map", "brush maps", false};
    case PartKind::Forms:
        return {"Forms object", "Forms objects", true};
    case PartKind::Ground:
        return {"ground", "grounds", true};
    case PartKind::FaceSubgroups:
        return {"face subgroup", "face subgroups", true};
    case PartKind::States:
        return {"state", "states", true};
    case PartKind::OtherShape:
        return {"unknown shape", "unknown shapes", true};
    case PartKind::BadValue:
        return {"bad value", "bad values", true};
    case PartKind::BadAxis:
        return {"unusable axis", "unusable axes", true};
    case PartKind::LampProperty:
        return {"lamp property", "lamp properties", true};
    case PartKind::UnreadChunk:
        break;
    }
    // UnreadChunk, and any value the switch does not match, gets the unread-chunk words.
    return {"chunk not read", "chunks not read", false};
}

constexpr std::size_t NamesShown = 8;

} // namespace

const char* PartNoun(PartKind kind, std::int64_t count) {
    const KindWords words = WordsOf(kind);
    return count == 1 ? words.one : words.many;
}

const char* PartKey(PartKind kind) {
    switch (kind) {
    case PartKind::Lamp:
        return "lamp";
    case PartKind::ProceduralTexture:
        return "procedural-texture";
    case PartKind::BrushMap:
        return "brush-map";
    case PartKind::Forms:
        return "forms";
    case PartKind::Ground:
        return "ground";
    case PartKind::FaceSubgroups:
        return "face-subgroups";
    case PartKind::States:
        return "states";
    case PartKind::OtherShape:
        return "other-shape";
    case PartKind::BadValue:
        return "bad-value";
    case PartKind::BadAxis:
        return "bad-axis";
    case PartKind::LampProperty:
        return "lamp-property";
    case PartKind::UnreadChunk:
        break;
    }
    return "unread-chunk";
}

std::string DescribeLeftOut(const std::vector<LeftOutPart>& parts) {
    std::string text;
    // Casting each integer from 0 to LastPartKind gives the fixed order of the kinds in the
    // output.
    for (int k = 0; k <= int(LastPartKind); ++k) {
        const auto kind = PartKind(k);
        const KindWords words = WordsOf(kind);
        std::int64_t count = 0;
        std::size_t named = 0;
        std::string names;
        // A reason every part of the kind shares is said once, after the names.
        std::string shared;
        bool reasonsDiffer = false;
        for (const LeftOutPart& part : parts) {
            if (part.kind != kind) {
                continue;
            }
            // The first part of the kind sets the shared reason. Any later reason that differs
            // means each name carries its own reason instead.
            if (count == 0) {
                shared = part.reason;
            } else if (part.reason != shared) {
                reasonsDiffer = true;
            }
            count += part.count;
            ++named;
        }
        // A kind whose counts add up to zero is left out entirely, even if it has parts.
        if (count == 0) {
            continue;
        }
        std::size_t shown = 0;
        for (const LeftOutPart& part : parts) {
            // Once NamesShown names are listed, later parts are skipped here but still counted in
            // named. For example, 10 parts give 8 names and " and 2 more".
            if (part.kind != kind || shown == NamesShown) {
                continue;
            }
            const std::string name =
                words.quoted ? "'" + part.name + "'" : (part.name.empty() ? "unnamed" : part.name);
            names += (shown++ == 0 ? "" : ", ") + name;
            if (reasonsDiffer && !part.reason.empty()) {
                names += ": " + part.reason;
            }
        }
        if (named > shown) {
            names += " and " + std::to_string(named - shown) + " more";
        }
        if (!reasonsDiffer && !shared.empty()) {
            // A single bad value reads as "'x': reason". Otherwise the shared reason follows all
            // the names after a semicolon.
            names += (named == 1 && kind == PartKind::BadValue ? ": " : "; ") + shared;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + PartNoun(kind, count) +
                " (" + names + ")";
    }
    return text;
}

} // namespace quadwise
