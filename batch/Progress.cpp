/*
 * Counts finished files and shows them in one of three modes. In Lines mode each file's line waits
 * in a map under its position until every earlier position has printed. In Bar mode Finished and
 * Tick redraw the bar at most every 200 ms, except for the first drawing and the last file; Done
 * then draws it once more and ends its line. Quiet only counts.
 */
#include "batch/Progress.h"

#include <cstdio>

namespace quadwise {

namespace {

using Clock = std::chrono::steady_clock;

std::string Duration(double seconds) {
    // Rounded to whole seconds and shown as minutes:seconds, with no hours: 125.6 s gives "2:06"
    // and 3700 s gives "61:40".
    long whole = long(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

} // namespace

Progress::Progress(Mode mode, std::size_t total)
    : mode(mode), total(total), start(Clock::now()), lastDrawn(start) {}

void Progress::Finished(std::size_t position, const FileReport& file) {
    ++done;
    failed += file.status == FileStatus::Failed;
    if (mode == Mode::Lines) {
        // Workers finish in any order; the lines keep the input's order, so
        // that two runs print the same.
        waitingLines[position] = FinishedLine(file);
        // Prints the unbroken run of waiting lines from nextLine on. A position that is never
        // reported keeps every later line waiting.
        for (auto line = waitingLines.find(nextLine); line != waitingLines.end();
             line = waitingLines.find(nextLine)) {
            std::fprintf(stderr, "%s\n", line->second.c_str());
            waitingLines.erase(line);
            ++nextLine;
        }
        std::fflush(stderr);
    } else if (mode == Mode::Bar) {
        Tick();
    }
}

void Progress::Tick() {
    if (mode == Mode::Bar &&
        (!drawn || Clock::now() - lastDrawn >= std::chrono::milliseconds(200) || done == total)) {
        Draw();
    }
}

void Progress::Draw() {
    constexpr std::size_t Width = 30;
    // With 7 of 20 files done, 7 * 30 / 20 = 10 marks are filled. An empty batch shows a full bar.
    const std::size_t filled = total == 0 ? Width : done * Width / total;
    std::string bar(filled, '#');
    bar.append(Width - filled, '-');
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::string left = "--:--";
    if (done > 0 && done < total) {
        // The average time per file so far, times the files left: 40 s for 10 of 30 gives 80 s,
        // shown as "1:20".
        left = Duration(elapsed / double(done) * double(total - done));
    } else if (done == total) {
        left = Duration(0);
    }
    // \r returns to the start of the line, and ESC [K clears whatever a longer earlier drawing
    // left behind.
    std::fprintf(stderr, "\r[%s] %zu/%zu files, %zu failed, %s elapsed, %s left\033[K", bar.c_str(),
                 done, total, failed, Duration(elapsed).c_str(), left.c_str());
    std::fflush(stderr);
    lastDrawn = Clock::now();
    drawn = true;
}

void Progress::Done() {
    if (mode == Mode::Bar) {
        Draw();
        std::fprintf(stderr, "\n");
        std::fflush(stderr);
    }
}

} // namespace quadwise
