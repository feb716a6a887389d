/*
 * Checks the report layer: an Outcome must survive EncodeOutcome and DecodeOutcome with every
 * field and byte intact, and any reply the encoder could not have made must be refused without
 * touching the target. It also checks how a FileReport's captured output becomes Messages, and how
 * Tally, WriteSummary and FinishedLine group and phrase failures. Everything builds one Outcome
 * with every field set away from its default, so that a dropped or misplaced field shows up.
 */
#include "report/FileReport.h"
#include "report/Outcome.h"
#include "report/Summary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace quadwise;

Outcome Everything() {
    Outcome outcome;
    outcome.failure = FailureKind::Stage;
    // The explicit length of 23 keeps the embedded zero byte, which a plain C string would cut
    // off.
    outcome.failureText = std::string("Stopped (object 'W\xFC\0x')", 23);
    outcome.classified = true;
    outcome.meshClass = Ambiguous;
    outcome.pointsIn = 8;
    outcome.facesIn = 12;
    outcome.pointsOut = -1;
    outcome.polygonsOut = 0;
    outcome.quads = 6;
    outcome.ambiguousPairs = 1;
    outcome.objects = 3;
    outcome.objectsOut = 2;
    outcome.surfacesOut = 4;
    outcome.flippedFaces = 5;
    outcome.coloursLeftOut = 7;
    // Non-ASCII bytes, an empty name and a control byte test that names travel as raw bytes, not
    // as text.
    outcome.objectNames = {"W\xFCrfel", "", "\x01\xFF"};
    outcome.faceNotes = 9;
    outcome.firstFaceNote = "Imagine Loader : Internal logic error in FACE 4";
    outcome.warnings = {"Warning: 2 other objects in this file are not converted"};
    outcome.leftOutParts = {{PartKind::ProceduralTexture, "marble.itx", "", 1},
                            {PartKind::States, "W\xFCrfel", "", 3},
                            {PartKind::BadAxis, "Ball", "sphere radius 0", 1}};
    outcome.viewWritten = true;
    return outcome;
}

TEST(Outcome, CrossesThePipeWithEveryFieldAndEveryByte) {
    const Outcome sent = Everything();
    Outcome received;
    ASSERT_TRUE(DecodeOutcome(EncodeOutcome(sent), received));
    EXPECT_EQ(received.failure, sent.failure);
    EXPECT_EQ(received.failureText, sent.failureText);
    EXPECT_EQ(received.classified, sent.classified);
    EXPECT_EQ(received.meshClass, sent.meshClass);
    // Comparing the two encodings covers every numeric field the checks above do not name one by
    // one.
    EXPECT_EQ(EncodeOutcome(received), EncodeOutcome(sent));
    EXPECT_EQ(received.objectNames, sent.objectNames);
    EXPECT_EQ(received.warnings, sent.warnings);
    ASSERT_EQ(received.leftOutParts.size(), 3u);
    EXPECT_EQ(received.leftOutParts[1].kind, PartKind::States);
    EXPECT_EQ(received.leftOutParts[1].name, "W\xFCrfel");
    EXPECT_EQ(received.leftOutParts[1].count, 3);
    EXPECT_EQ(received.leftOutParts[2].kind, PartKind::BadAxis);
    EXPECT_EQ(received.leftOutParts[2].reason, "sphere radius 0");
    EXPECT_EQ(received.pointsOut, -1);
    EXPECT_EQ(received.coloursLeftOut, 7);
    EXPECT_TRUE(received.viewWritten);
}

// Decoding is all or nothing: on refusal, failureText still reads "as it was", so no field was
// written part way.
TEST(Outcome, BytesItDidNotMakeAreRefusedAndLeaveTheOutcomeAsItWas) {
    const std::string good = EncodeOutcome(Everything());
    Outcome untouched;
    untouched.failureText = "as it was";
    // Every cut of a good reply, and one byte too many.
    for (std::size_t length = 0; length < good.size(); ++length) {
        // Each prefix from the empty string up to one byte short must fail; none may be read as a
        // shorter reply.
        Outcome outcome = untouched;
        EXPECT_FALSE(DecodeOutcome(good.substr(0, length), outcome)) << length;
        EXPECT_EQ(outcome.failureText, "as it was");
    }
    Outcome outcome = untouched;
    EXPECT_FALSE(DecodeOutcome(good + "x", outcome));
    // Magic of another program, a failure kind and a class beyond their
    // enums, and a text that claims more bytes than there are.
    std::string otherMagic = good;
    otherMagic[0] = 'X';
    // Fields are eight bytes wide: the failure kind follows eight bytes of magic, then the text
    // length, the text, and one more field before the class. With a 23-byte text, classAt = 16 + 8
    // + 23 + 8 = 55.
    const std::size_t failureAt = 8;
    const std::size_t textLengthAt = failureAt + 8;
    const std::size_t classAt = textLengthAt + 8 + Everything().failureText.size() + 8;
    std::string badKind = good;
    badKind[failureAt] = char(200);
    std::string badClass = good;
    badClass[classAt] = 3;
    std::string longText = good;
    // Setting byte 3 of the eight-byte length field makes the text claim far more bytes than the
    // reply holds.
    longText[textLengthAt + 3] = 1;
    std::string negativeText = good;
    negativeText[textLengthAt + 7] = char(0x80);
    // The last part's kind: before its name ("Ball"), its reason ("sphere
    // radius 0"), its count, no brush problems, no pictures and the three
    // flags that end the reply.
    std::string badPart = good;
    // Counting back from the end: 24 for the three flags, 8 and 8 for the two empty counts, 8 for
    // the part's count, 8 + 15 for the reason, 8 + 4 for the name, and 8 for the kind. That is 91
    // bytes before the end.
    badPart[good.size() - 3 * 8 - 8 - 8 - 8 - (8 + 15) - (8 + 4) - 8] = 99;
    for (const std::string& bad :
         {otherMagic, badKind, badClass, longText, negativeText, badPart}) {
        outcome = untouched;
        EXPECT_FALSE(DecodeOutcome(bad, outcome));
        EXPECT_EQ(outcome.failureText, "as it was");
    }
}

// A carriage return lets the next progress text replace the last one, and only the final text
// before a newline survives. The trailing "Aligning part 7\r" has no newline, so it is dropped, as
// is the empty line.
TEST(FileReport, MessagesKeepTheLastProgressLineAndDropTheBanner) {
    FileReport file;
    file.standardOutput = "Initializing object 'A'\nAligning part 1\rAligning part 2\r\n"
                          "Checking direction...\n\nAligning part 7\r";
    file.standardError = "Quadwise version 1.0\nline 2\nline 3\nWarning: 1 other object\n";
    file.bannerLines = 3;
    EXPECT_EQ(Messages(file), "Initializing object 'A'\nAligning part 2\nChecking direction...\n"
                              "Warning: 1 other object\n");
    // With no banner lines counted, the whole standard error follows the standard output.
    file.bannerLines = 0;
    EXPECT_EQ(Messages(file).substr(Messages(file).find("Quadwise")),
              "Quadwise version 1.0\nline 2\nline 3\nWarning: 1 other object\n");
}

TEST(Summary, DamagedFilesAreLoadErrorsAndGroupsComeInTheOrderOfTheirNames) {
    std::vector<FileReport> files(4);
    const FailureKind kinds[] = {FailureKind::Memory, FailureKind::Damaged, FailureKind::None,
                                 FailureKind::Load};
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i].path = "f" + std::to_string(i);
        // Only the file whose kind is None counts as converted, so three of the four are failures.
        files[i].status =
            kinds[i] == FailureKind::None ? FileStatus::Converted : FileStatus::Failed;
        files[i].outcome.failure = kinds[i];
        files[i].outcome.failureText = "why " + std::to_string(i);
    }
    files[2].outcome.classified = true;
    files[2].outcome.meshClass = OpenSurface;
    BatchSummary summary;
    for (const FileReport& file : files) {
        Tally(summary, file);
    }
    EXPECT_EQ(summary.failed, 3u);
    EXPECT_EQ(summary.open, 1u);
    std::ostringstream out;
    WriteSummary(out, files, summary);
    const std::string text = out.str();
    // Damaged (f1) and Load (f3) fall in one "load error" group of two. That group comes before
    // "out of memory" because its name sorts first.
    const std::size_t load = text.find("    load error                     2\n"
                                       "      f1: why 1\n      f3: why 3\n");
    const std::size_t memory = text.find("    out of memory                  1\n      f0: why 0\n");
    EXPECT_NE(load, std::string::npos) << text;
    EXPECT_NE(memory, std::string::npos) << text;
    EXPECT_LT(load, memory);
    EXPECT_EQ(FinishedLine(files[1]), "FAILED     f1: load error: why 1");
}

} // namespace
