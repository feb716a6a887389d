// The fixed parts of the report page, kept as files in report/page and built
// into the program, so that a report is one folder that needs nothing else:
// its style and its script. The script filters rows by the summary's counts
// and the search box, sorts them by a column, and opens the 3D view of a file,
// loading three.js and the file's data script from beside the page only when
// asked. Every name it shows goes in as text, never as markup. Of the rows
// that match, the first RowsAtOnce are shown and more as the reader scrolls: a
// browser lays out a table of thousands of rows and pictures slowly, and the
// page must answer at once.
#pragma once

namespace quadwise {

// report/page/report.css and report/page/report.js, each ending in a zero.
extern const char ReportStyle[];
extern const char ReportScript[];

// Rows shown when the page opens, and added each time the reader reaches the end.
constexpr int RowsAtOnce = 200;

} // namespace quadwise
