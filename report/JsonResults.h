// The results of a batch for scripts: every file and the summary as JSON.
#pragma once

#include "report/FileReport.h"
#include "report/Summary.h"

#include <string>
#include <vector>

namespace quadwise {

// Writes files and summary to path. Text is UTF-8: paths and console text as
// they are where they are UTF-8, names from old files as Latin-1. False with
// the reason in error when it cannot be written.
bool WriteJsonResults(const std::string& path, const std::vector<FileReport>& files,
                      const BatchSummary& summary, std::string& error);

} // namespace quadwise
