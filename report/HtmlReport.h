// The report page of a batch: index.html in the report folder.
#pragma once

#include "report/FileReport.h"
#include "report/Summary.h"

#include <string>
#include <vector>

namespace quadwise {

// index.html in reportFolder: the summary, whose counts filter the rows, a
// search box, and one sortable row per object file with its pictures, what
// needs attention and a 3D view (drawn with the three.js files copied into
// the report folder when three is set). Written under a temporary name and
// renamed into place. False with the reason in error when it cannot be written.
bool WriteHtmlReport(const std::string& reportFolder, const std::vector<FileReport>& files,
                     const BatchSummary& summary, bool three, std::string& error);

} // namespace quadwise
