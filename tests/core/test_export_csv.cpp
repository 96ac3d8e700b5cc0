/*
 * Tests the CSV text written for curves and traces by parsing it again and comparing the numbers
 * with the curves that went in. The comparisons are for equality, so they hold only if each double
 * is written with enough digits to read back unchanged. Several tests call UseComma before
 * writing, because a decimal comma would both spoil the numbers and add columns. Beyond the
 * numbers, the tests pin the header, the column order, the quoting and renaming of trace names,
 * and what happens to NaN and infinity.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "doc/core/export_csv.h"
#include "model/core/exportnumber.h"
#include "calc/sweep.h"
#include "model/core/error.h"
#include "fixtures.h"

namespace {

using namespace qm;

// from_chars ignores the locale and must use up the whole text, so a decimal comma or a stray
// character fails the test instead of cutting the number short.
double ReadBack(const std::string& text)
{
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
    return v;
}

using ExportCsv = test::PointLocaleTest;

TEST_F(ExportCsv, NumbersReadBackExactlyWithAPointInEveryLocale)
{
    // The list holds values that a fixed, short format would lose: the double just above 1000
    // needs 1000.0000000000001 and would come back as 1000 from fifteen digits.
    const double values[] = {0.0,
                             -0.0,
                             1.0 / 3.0,
                             -12.345678901234567,
                             1e-300,
                             6.02214076e23,
                             std::nextafter(1000.0, 2000.0),
                             -std::numeric_limits<double>::infinity()};
    // The comma locale stays on once UseComma is called, so the point locale has to be tried
    // first.
    for (const bool comma : {false, true}) {
        if (comma)
            UseComma();
        for (const double v : values) {
            const std::string text = ExportNumber(v);
            SCOPED_TRACE(text);
            EXPECT_EQ(text.find(','), std::string::npos);
            EXPECT_EQ(ReadBack(text), v);
            // 0.0 == -0.0 holds, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(ReadBack(text)), std::signbit(v));
        }
    }
    std::string whole = "f=";
    AppendExportNumber(whole, 1000.0);
    EXPECT_EQ(whole, "f=1000"); // appended in the shortest form: no trailing ".0" or exponent
}

TEST_F(ExportCsv, CurveHasAHeaderAndOneLinePerSweepPoint)
{
    TCurve curve;
    for (int a = FirstPoint; a <= LastPoint; ++a)
        curve[a] = -0.1 * a + 1.0 / 7.0;
    UseComma();
    const std::string csv = CurveToCsv(curve);
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n');
    EXPECT_EQ(csv.find('\r'), std::string::npos);

    std::istringstream in(csv);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "point,frequency_hz,level_db");
    int a = FirstPoint;
    for (; std::getline(in, line); ++a) {
        SCOPED_TRACE(line);
        // An extra line stops the test before curve[a] is read past LastPoint; too few lines show
        // in the check after the loop.
        ASSERT_LE(a, LastPoint);
        const std::size_t c1 = line.find(',');
        const std::size_t c2 = line.find(',', c1 + 1);
        ASSERT_NE(c2, std::string::npos);
        EXPECT_EQ(line.substr(0, c1), std::to_string(a));
        EXPECT_EQ(ReadBack(line.substr(c1 + 1, c2 - c1 - 1)), PointFrequency(a));
        EXPECT_EQ(ReadBack(line.substr(c2 + 1)), curve[a]);
    }
    EXPECT_EQ(a, LastPoint + 1);
}

TEST_F(ExportCsv, ColumnsFollowThePointAndFrequencyInTheOrderGiven)
{
    TCurve x, y;
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        x[a] = a / 3.0;
        y[a] = -a / 7.0;
    }
    // b comes before a and y is used twice, so neither sorting the columns nor dropping a repeated
    // curve would pass.
    const TCsvColumn columns[] = {{"b", &y}, {"a", &x}, {"b_again", &y}};
    std::istringstream in(CurvesToCsv(columns));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "point,frequency_hz,b,a,b_again");
    for (int a = FirstPoint; std::getline(in, line); ++a) {
        std::string want = std::to_string(a) + ",";
        AppendExportNumber(want, PointFrequency(a));
        for (double v : {y[a], x[a], y[a]}) {
            want += ",";
            AppendExportNumber(want, v);
        }
        ASSERT_EQ(line, want);
        ASSERT_LE(a, LastPoint);
    }
}

// A NaN is a calculation that failed: refused, naming where, never written.
// The infinities are limits a design has: a shorted output's -inf dB, the
// infinite input impedance of a stack that draws nothing.
TEST_F(ExportCsv, ANumberThatIsNotOneIsRefusedAndInfinitiesAreWritten)
{
    TCurve level{}, zin{};
    level[300] = std::numeric_limits<double>::quiet_NaN();
    // The columns hold pointers, so the infinities set further down are seen through this same
    // array.
    const TCsvColumn nan[] = {{"zin_ohm", &zin}, {"level_db", &level}};
    try {
        (void)CurvesToCsv(nan);
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
        std::string f;
        AppendExportNumber(f, PointFrequency(300));
        // The NaN is in the second column, so the message must name that column and not just the
        // first one.
        EXPECT_EQ(std::string(e.what()),
                  "The curves cannot be written: level_db at " + f + " Hz is not a number.");
    }
    EXPECT_THROW((void)CurveToCsv(level), Error);

    level[300] = -std::numeric_limits<double>::infinity();
    zin[300] = std::numeric_limits<double>::infinity();
    const std::string text = CurvesToCsv(nan);
    EXPECT_NE(text.find("\n300," + ExportNumber(PointFrequency(300)) + ",inf,-inf\n"), std::string::npos);
}

TEST_F(ExportCsv, TracesSideBySideWithQuotedNames)
{
    TCurve level, phase, zin;
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        level[a] = -1.0 / 3.0 - a;
        phase[a] = 180.0 - a / 7.0;
        zin[a] = 1e5 / a;
    }
    UseComma();
    // The second trace passes its curves in a different order, so mixing up the traces shows
    // against the want array below. A name with a comma is put in quotes, and a quote inside a
    // name is doubled.
    const std::string csv = TracesToCsv(
        {{"Fender 5/5/5, 1 changed", &level, &phase, &zin}, {"Say \"Mid\"", &zin, &level, &phase}});
    std::istringstream in(csv);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line,
              "point,frequency_hz,\"Fender 5/5/5, 1 changed level_db\",\"Fender 5/5/5, 1 changed phase_deg\","
              "\"Fender 5/5/5, 1 changed impedance_ohm\",\"Say \"\"Mid\"\" level_db\","
              "\"Say \"\"Mid\"\" phase_deg\",\"Say \"\"Mid\"\" impedance_ohm\"");
    int a = FirstPoint;
    for (; std::getline(in, line); ++a) {
        SCOPED_TRACE(line);
        std::vector<std::string> f;
        std::stringstream fields(line);
        // Splitting at commas is enough for data rows, which hold bare numbers: two leading fields
        // plus two traces of three make eight. The quoted header could not be split this way.
        for (std::string cell; std::getline(fields, cell, ',');)
            f.push_back(cell);
        ASSERT_EQ(f.size(), 8u);
        EXPECT_EQ(f[0], std::to_string(a));
        EXPECT_EQ(ReadBack(f[1]), PointFrequency(a));
        const double want[] = {level[a], phase[a], zin[a], zin[a], level[a], phase[a]};
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(ReadBack(f[2 + c]), want[c]);
    }
    EXPECT_EQ(a, LastPoint + 1);
}

// Traces with the same name (two snapshots of one setting) still get headers of
// their own; a number given to a repeat never takes another trace's own name.
TEST_F(ExportCsv, RepeatedTraceNamesGetHeadersOfTheirOwn)
{
    TCurve c{};
    // The second trace would become (2), but the third owns that name, so it becomes (3) and the
    // fourth (4). The first use of the plain name keeps it.
    const std::string csv = TracesToCsv({{"Marshall 10/5/5", &c, &c, &c},
                                         {"Marshall 10/5/5", &c, &c, &c},
                                         {"Marshall 10/5/5 (2)", &c, &c, &c},
                                         {"Marshall 10/5/5", &c, &c, &c}});
    const std::string header = csv.substr(0, csv.find('\n'));
    std::vector<std::string> names;
    std::stringstream fields(header);
    // One header of the three per trace ends in " level_db", so this yields one name per trace;
    // the 9 cut off is the length of that ending.
    for (std::string cell; std::getline(fields, cell, ',');)
        if (cell.ends_with(" level_db"))
            names.push_back(cell.substr(0, cell.size() - 9));
    EXPECT_EQ(names, (std::vector<std::string>{"Marshall 10/5/5", "Marshall 10/5/5 (3)",
                                               "Marshall 10/5/5 (2)", "Marshall 10/5/5 (4)"}))
        << header;
}

} // namespace
