// Progress of a batch on standard error: a bar redrawn at most five times a
// second on a terminal, one line per finished object in input order
// otherwise, nothing with --quiet.
#pragma once

#include "report/Summary.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace quadwise {

class Progress {
  public:
    enum class Mode { Bar, Lines, Quiet };

    Progress(Mode mode, std::size_t total);

    // The object at position (counted among the objects, in input order) is done.
    void Finished(std::size_t position, const FileReport& file);
    // Redraws the bar if the last drawing is old enough.
    void Tick();
    // Clears the bar; the summary follows.
    void Done();

  private:
    void Draw();

    Mode mode;
    std::size_t total;
    std::size_t done = 0;
    std::size_t failed = 0;
    std::size_t nextLine = 0; // the next position to print a line for
    std::map<std::size_t, std::string> waitingLines;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDrawn;
    bool drawn = false;
};

} // namespace quadwise
