// An outcome crosses the pipe as a fixed sequence of fields: integers as eight
// little-endian bytes, texts as their length and bytes. Names from old files
// may hold any byte, so no text format that must be UTF-8 can carry them.
#include "report/Outcome.h"

#include "mesh/LeftOut.h"

#include <cstring>
#include <utility>

namespace quadwise {

namespace {

// The first bytes of every encoded outcome: a reply of another shape, or of
// an older program, is refused rather than misread.
constexpr char Magic[8] = {'Q', 'W', 'O', 'U', 'T', 'C', '0', '5'};

// Appends fields to bytes, which starts with Magic. Integers are written low byte first, so 258
// gives 02 01 and then six zero bytes. Negative values pass through the unsigned cast, so -1
// becomes eight 0xFF bytes.
class Writer {
  public:
    void Integer(std::int64_t value) {
        auto bits = std::uint64_t(value);
        for (int k = 0; k < 8; ++k) {
            bytes += char(bits & 0xFF);
            bits >>= 8;
        }
    }
    // The length comes first and there is no terminator, so texts holding any byte, zero included,
    // pass through unchanged.
    void Text(const std::string& text) {
        Integer(std::int64_t(text.size()));
        bytes += text;
    }
    // The count of texts, then each text with its own length.
    void Texts(const std::vector<std::string>& texts) {
        Integer(std::int64_t(texts.size()));
        for (const std::string& text : texts) {
            Text(text);
        }
    }
    std::string bytes{Magic, sizeof Magic};
};

// Reads the Writer's sequence back from a borrowed string, which must outlive the reader. Once ok
// is false, every later read returns 0 or an empty text and ok stays false, so a caller can read
// all fields and check once at the end.
class Reader {
  public:
    explicit Reader(const std::string& bytes) : bytes(bytes) {
        ok = bytes.size() >= sizeof Magic && std::memcmp(bytes.data(), Magic, sizeof Magic) == 0;
        // at is set past the magic even when the magic did not match; every read tests ok first,
        // so this is harmless.
        at = sizeof Magic;
    }
    std::int64_t Integer() {
        // ok is tested first because at may exceed the size when the magic is missing; while ok
        // holds, at never passes the end, so the subtraction cannot wrap.
        if (!ok || bytes.size() - at < 8) {
            ok = false;
            return 0;
        }
        std::uint64_t bits = 0;
        // Rebuilds the value from the highest byte down, undoing the Writer: eight 0xFF bytes read
        // back as -1.
        for (int k = 7; k >= 0; --k) {
            bits = (bits << 8) | static_cast<unsigned char>(bytes[at + std::size_t(k)]);
        }
        at += 8;
        return std::int64_t(bits);
    }
    std::string Text() {
        const std::int64_t length = Integer();
        // A length with its top bit set is negative and refused, and a length beyond the bytes
        // left is refused before substr is called.
        if (!ok || length < 0 || std::uint64_t(length) > bytes.size() - at) {
            ok = false;
            return {};
        }
        std::string text = bytes.substr(at, std::size_t(length));
        at += std::size_t(length);
        return text;
    }
    // Bounding the count by the bytes left keeps a bad count from driving a long loop: 40 bytes
    // left allow at most 5 texts.
    std::vector<std::string> Texts() {
        const std::int64_t count = Integer();
        std::vector<std::string> texts;
        // Every text takes at least its eight length bytes.
        if (!ok || count < 0 || std::uint64_t(count) > (bytes.size() - at) / 8) {
            ok = false;
            return texts;
        }
        for (std::int64_t i = 0; ok && i < count; ++i) {
            texts.push_back(Text());
        }
        return texts;
    }
    // Leftover bytes mean a reply of another shape, so the reader is finished only when every byte
    // was read.
    bool Finished() const { return ok && at == bytes.size(); }

    bool ok = true;

  private:
    const std::string& bytes;
    std::size_t at = 0;
};

} // namespace

// None gives an empty string, and Load and Damaged share one group.
const char* FailureReason(FailureKind failure) {
    switch (failure) {
    case FailureKind::None:
        break;
    case FailureKind::Load:
    case FailureKind::Damaged:
        return "load error";
    case FailureKind::Empty:
        return "no mesh";
    case FailureKind::Stage:
        return "stage stopped";
    case FailureKind::TooLarge:
        return "too large for the format";
    case FailureKind::Write:
        return "output not written";
    case FailureKind::Memory:
        return "out of memory";
    case FailureKind::Collision:
        return "output collision";
    case FailureKind::Crashed:
        return "crashed";
    case FailureKind::TimedOut:
        return "timed out";
    case FailureKind::WorkerFailed:
        return "worker failed";
    case FailureKind::NotStarted:
        return "worker not started";
    }
    return "";
}

// Each kind but None has its own key, and None gives "none".
const char* FailureKey(FailureKind failure) {
    switch (failure) {
    case FailureKind::None:
        break;
    case FailureKind::Load:
        return "load";
    case FailureKind::Damaged:
        return "damaged";
    case FailureKind::Empty:
        return "empty";
    case FailureKind::Stage:
        return "stage";
    case FailureKind::TooLarge:
        return "too-large";
    case FailureKind::Write:
        return "write";
    case FailureKind::Memory:
        return "memory";
    case FailureKind::Collision:
        return "collision";
    case FailureKind::Crashed:
        return "crashed";
    case FailureKind::TimedOut:
        return "timed-out";
    case FailureKind::WorkerFailed:
        return "worker-failed";
    case FailureKind::NotStarted:
        return "not-started";
    }
    return "none";
}

// The field order must match DecodeOutcome exactly. Changing the layout without changing Magic
// would let a reply from an older program be misread rather than refused.
std::string EncodeOutcome(const Outcome& outcome) {
    Writer out;
    // Enums and bools go as integers, so classified becomes 0 or 1.
    out.Integer(std::int64_t(outcome.failure));
    out.Text(outcome.failureText);
    out.Integer(outcome.classified);
    out.Integer(outcome.meshClass);
    // Fourteen counts in a fixed order, which DecodeOutcome reads back through pointers listed in
    // the same order.
    for (std::int64_t value :
         {outcome.pointsIn, outcome.facesIn, outcome.pointsOut, outcome.polygonsOut, outcome.quads,
          outcome.ambiguousPairs, outcome.objects, outcome.objectsOut, outcome.surfacesOut,
          outcome.flippedFaces, outcome.coloursLeftOut, outcome.holeEdges, outcome.crowdedEdges,
          outcome.guessedFronts}) {
        out.Integer(value);
    }
    out.Texts(outcome.objectNames);
    out.Integer(outcome.faceNotes);
    out.Text(outcome.firstFaceNote);
    out.Texts(outcome.warnings);
    // Each part is written as four fields: kind, name, reason and count.
    out.Integer(std::int64_t(outcome.leftOutParts.size()));
    for (const LeftOutPart& part : outcome.leftOutParts) {
        out.Integer(std::int64_t(part.kind));
        out.Text(part.name);
        out.Text(part.reason);
        out.Integer(part.count);
    }
    out.Integer(std::int64_t(outcome.brushProblems.size()));
    for (const BrushProblem& brush : outcome.brushProblems) {
        out.Text(brush.name);
        out.Text(brush.problem);
    }
    out.Texts(outcome.pictures);
    out.Integer(outcome.viewWritten);
    return out.bytes;
}

// Decodes into a local Outcome and moves it into outcome only when every check passes, so the
// caller's value is untouched on failure.
bool DecodeOutcome(const std::string& bytes, Outcome& outcome) {
    Reader in(bytes);
    Outcome read;
    // failure and meshClass stay raw integers until the range checks at the end, so a bad value is
    // never cast to an enum.
    const std::int64_t failure = in.Integer();
    read.failureText = in.Text();
    read.classified = in.Integer() != 0;
    const std::int64_t meshClass = in.Integer();
    for (std::int64_t* value : {&read.pointsIn, &read.facesIn, &read.pointsOut, &read.polygonsOut,
                                &read.quads, &read.ambiguousPairs, &read.objects, &read.objectsOut,
                                &read.surfacesOut, &read.flippedFaces, &read.coloursLeftOut,
                                &read.holeEdges, &read.crowdedEdges, &read.guessedFronts}) {
        *value = in.Integer();
    }
    read.objectNames = in.Texts();
    read.faceNotes = in.Integer();
    read.firstFaceNote = in.Text();
    read.warnings = in.Texts();
    const std::int64_t parts = in.Integer();
    // Every part takes at least 32 bytes.
    if (parts < 0 || std::uint64_t(parts) > bytes.size() / 32) {
        return false;
    }
    for (std::int64_t i = 0; in.ok && i < parts; ++i) {
        LeftOutPart part;
        const std::int64_t kind = in.Integer();
        part.name = in.Text();
        part.reason = in.Text();
        part.count = in.Integer();
        // The kind is checked after its part's fields are read, and any value outside PartKind
        // stops decoding.
        if (kind < 0 || kind > std::int64_t(LastPartKind)) {
            return false;
        }
        part.kind = PartKind(kind);
        read.leftOutParts.push_back(std::move(part));
    }
    const std::int64_t brushes = in.Integer();
    // Every brush takes at least 16 bytes.
    if (brushes < 0 || std::uint64_t(brushes) > bytes.size() / 16) {
        return false;
    }
    for (std::int64_t i = 0; in.ok && i < brushes; ++i) {
        BrushProblem brush;
        brush.name = in.Text();
        brush.problem = in.Text();
        read.brushProblems.push_back(std::move(brush));
    }
    read.pictures = in.Texts();
    read.viewWritten = in.Integer() != 0;
    // The bytes are refused unless they were all consumed and both enums lie within their ranges.
    if (!in.Finished() || failure < 0 || failure > std::int64_t(LastFailureKind) ||
        meshClass < ClosedVolume || meshClass > Ambiguous) {
        return false;
    }
    read.failure = FailureKind(failure);
    read.meshClass = MeshClass(meshClass);
    outcome = std::move(read);
    return true;
}

} // namespace quadwise
