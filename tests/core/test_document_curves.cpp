/*
 * Checks that measured curves, stored as text lines inside a document, survive writing and
 * reading. WriteMeasuredCurves puts a name line before the points of each curve, and
 * ReadMeasuredCurves gathers them again while passing over other keys. The number format is global
 * state, so the round trip changes it through a scoped guard, with one guard for writing and
 * another for reading. The refusal table feeds broken text straight to the reader and compares the
 * line and message of the DocumentError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/core/document.h"
#include "doc/core/document_curves.h"
#include "model/core/notation.h"

namespace qm {
namespace {

// Changes the global number format for one scope. The destructor restores the saved format even
// when the scope is left by an exception, so later tests are not affected.
class DecimalSeparator {
public:
    explicit DecimalSeparator(char c) : FOld(GetNumberFormat())
    {
        TNumberFormat f = FOld;
        f.decimalSeparator = c;
        // Takes the other character, so that the two separators differ.
        f.thousandSeparator = c == ',' ? '.' : ',';
        SetNumberFormat(f);
    }
    ~DecimalSeparator() { SetNumberFormat(FOld); }

private:
    TNumberFormat FOld;
};

std::vector<TMeasuredCurve> Sample()
{
    // 19999.999999999996 is the double just below 20000 and needs all 17 digits; written with
    // fewer it would read back as 20000.
    return {{"my amp.txt", {{20, 1000.5, 19999.999999999996}, {-12.125, 1.0 / 3, -1e-7}}},
            {"cab.frd", {{1e-3, 2e5}, {0, -123.456789012345678}}}};
}

// Every number reads back to the same double, written under either separator
// and read under either.
TEST(DocumentCurves, RoundTripIsExactUnderEitherSeparator)
{
    for (const char written : {'.', ','}) {
        std::string text;
        {
            DecimalSeparator s(written);
            text = WriteMeasuredCurves(Sample());
        }
        // Shows that the text really depends on the format in force, so reading it under the other
        // separator is a true test.
        EXPECT_NE(text.find(std::string("MeasuredPoint=1000") + written + "5|"), std::string::npos) << text;
        for (const char read : {'.', ','}) {
            DecimalSeparator s(read);
            EXPECT_EQ(ReadMeasuredCurves(text), Sample()) << written << read;
        }
    }
    EXPECT_EQ(WriteMeasuredCurves({}), "");
}

// The curves sit among the document's own lines, which the document reader
// still reads as before and the curve reader leaves alone.
TEST(DocumentCurves, LiveBesideTheDocumentsOwnKeys)
{
    const std::string document =
        "Tab=Fender\r\nPos1=30\r\n" + WriteMeasuredCurves(Sample()) + "LoadR=1000000\r\n";
    EXPECT_EQ(ReadMeasuredCurves(document), Sample());
    const TParsedDocument parsed = ParseDocument(document, SymbolList);
    EXPECT_EQ(parsed.tab, "Fender");
    EXPECT_EQ(parsed.pos[0], 30);
    EXPECT_EQ(parsed.load.r, 1e6);
    EXPECT_TRUE(ReadMeasuredCurves("Tab=Fender\r\nPos1=30\r\n").empty());
    // A name with line breaks would split its line.
    EXPECT_EQ(MeasuredCurveName("a\nb\tc.txt"), "a b c.txt");
}

TEST(DocumentCurves, BadCurveDataIsRefusedWithItsLine)
{
    // A bad point is reported at its own line, but a curve with too few points at its name line: 1
    // when the next curve cuts it short, 4 when the text ends. 1e999 is refused because it
    // overflows a double.
    const struct {
        const char* text;
        int line;
        const char* message;
    } documents[] = {
        {"Tab=Fender\r\nMeasuredPoint=20|-1\r\n", 2, "is a point of no measured curve"},
        {"MeasuredCurve=a\r\nMeasuredPoint=20|-1\r\nMeasuredPoint=30\r\n", 3,
         "is not a frequency and a level"},
        {"MeasuredCurve=a\nMeasuredPoint=20|x\n", 2, "is not a frequency and a level"},
        {"MeasuredCurve=a\nMeasuredPoint=20|-1\nMeasuredPoint=20|-2\n", 3, "does not rise"},
        {"MeasuredCurve=a\nMeasuredPoint=0|-1\nMeasuredPoint=20|-2\n", 2, "not positive"},
        {"MeasuredCurve=a\nMeasuredPoint=20|-1\nMeasuredCurve=b\nMeasuredPoint=20|-1\nMeasuredPoint=30|-1\n",
         1, "fewer than two points"},
        {"MeasuredCurve=a\nMeasuredPoint=20|-1\nMeasuredPoint=30|-1\nMeasuredCurve=b\n", 4,
         "fewer than two points"},
        {"MeasuredCurve=a\nMeasuredPoint=20|1e999\nMeasuredPoint=30|-1\n", 2,
         "is not a frequency and a level"},
    };
    for (const auto& d : documents) {
        try {
            ReadMeasuredCurves(d.text);
            ADD_FAILURE() << d.text;
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.Line(), d.line) << d.text;
            EXPECT_NE(std::string(e.what()).find(d.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("Line " + std::to_string(d.line) + ": ", 0), 0u)
                << e.what();
        }
    }
}

} // namespace
} // namespace qm
