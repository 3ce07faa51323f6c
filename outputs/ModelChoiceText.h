// Which model the data support, as text: the table of degrees with its advice, the
// exponential fitted on Y (each model's own block) and the three exponential fits side by
// side with the one the data support. The statistics panel shows these tables, its copy
// button puts them on the clipboard as tab-separated lines, and approxia-fit prints them
// after the report. None of it goes into the text area: the report and the results file
// stay as they are.
#pragma once

#include "regression/DegreeTable.h"
#include "regression/ExponentialOnY.h"

#include <string>
#include <vector>

struct TextTable {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> notes;  // lines after the rows
};

// "Выбор степени: степени 1 … 14, N = 16", a row a degree (the degree; s, PRESS to 6
// significant digits; R², adjusted R² to 10; AICc, BIC to 6 and p to 3; the verdict's
// digits to 3), NotDefinedText where a value is not defined ("-INF" for the criteria of an
// exact fit); the notes are DegreeAdvice(table, fittedDegree).
TextTable DegreeTableText(const DegreeTable& table, int fittedDegree);

// One fit on Y: "Наименьшие квадраты по Y: Y = A*exp(B*x), доверительная
// вероятность 0.95", a row a parameter (its value to 15 significant digits, its standard
// error to 6 and its interval as the statistics table writes it), then s, R², AICc, the
// steps of the search and whether it converged; a refused fit has no header and no rows
// but those two, and its message as the note.
TextTable ExponentialOnYText(const ExponentialFitOnY& fit);

// The fit of ln Y and the two fits on Y: a row a model (A, B, C to 8 significant digits, s
// on Y to 6, AICc to 6), and the comparison's verdict as the note.
TextTable ExponentialComparisonText(const ExponentialComparison& comparison);

// The table as lines of tab-separated cells: the title, the header (where there is one),
// the rows, the notes.
std::vector<std::string> TextTableLines(const TextTable& table);
