/*
 * Tests the text form of a design: lines of Key=value holding a tab name, three positions, the
 * component values and, when set, a load and a drive. Text goes out through WriteDocument and
 * comes back through ParseDocument, which either throws a DocumentError or returns a parsed
 * result, leaving the component list as it was. ApplyDocumentComponents then puts the components
 * into a list, and PlaceDocument works out the page and bar positions. The number format is shared
 * state behind GetNumberFormat and SetNumberFormat, so the tests switch it between writing and
 * reading to cover both decimal separators.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "calc/drive.h"
#include "doc/core/document.h"
#include "circuit/core/builtins.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"

namespace {

using namespace qm;

// Each test gets its own fixture object, so list starts with the catalogue's defaults whatever an
// earlier test applied. The number format lives outside the fixture and has to be put back by
// hand.
class Document : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before a test calls UseSeparator, or TearDown would restore the changed
        // format.
        saved = GetNumberFormat();
        BuildCatalogue(list);
    }
    // GoogleTest runs this even when an ASSERT has ended the test early, so a failing test does
    // not hand its separator on to the next one.
    void TearDown() override { SetNumberFormat(saved); }

    static void UseSeparator(char decimal)
    {
        TNumberFormat f;
        f.decimalSeparator = decimal;
        // The two separators must differ, or a number text would be ambiguous: a decimal comma
        // gets a thousands point, a decimal point gets a thousands comma.
        f.thousandSeparator = decimal == ',' ? '.' : ',';
        SetNumberFormat(f);
    }

    // Every component's state, to see that a failed read changed nothing.
    static std::vector<std::string> Infos(const TSymbolList& l)
    {
        std::vector<std::string> out;
        for (int i = 0; i < l.Count(); ++i)
            out.push_back(l.Names(i) + "=" + l.GetInfo(l.Names(i)));
        return out;
    }

    // Splits at CR LF only. Text ending in CR LF gives no empty last item, as start then equals
    // the size. A tail without it is marked, so "a\r\nb" gives "a" and "b<no CR LF>" and cannot
    // pass for a properly ended line.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) {
                out.push_back(text.substr(start) + "<no CR LF>");
                break;
            }
            out.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }

    // Gives every component a value, second value and taper that differ from
    // its default, each written with 15 significant digits.
    static void EditEverything(TSymbolList& l)
    {
        // The texts built below use the separator in force now, so a caller has to set the number
        // format before calling this.
        const char sep = GetNumberFormat().decimalSeparator;
        for (int i = 0; i < l.Count(); ++i) {
            TSymbol* s = l.Objects(i);
            char digits[16];
            std::snprintf(digits, sizeof digits, "%03d", i);
            // The component's index fills the last three digits, so no two components share a
            // mantissa and values that changed places would show up. Index 7 gives
            // 1.23456789012007: one digit, eleven fixed ones and three for the index, 15 in all.
            std::string mantissa = std::string("1") + sep + "23456789012" + digits;
            std::string info;
            // The exponents keep each value inside the limits the reader enforces: about 1.23 nF
            // for a capacitor and 12.3 kilohms for a resistor. An inductor needs both fields,
            // since the reader refuses one without the second.
            switch (s->Kind()) {
            case TSymbolKind::Capacitor:
                info = mantissa + "E-9";
                break;
            case TSymbolKind::Inductor:
                info = mantissa + "|" + std::to_string(700 + i) + sep + "25";
                break;
            case TSymbolKind::Pot:
                // Steps the default taper on by one and wraps from 2 to 0, so the code differs
                // from the default and is still one of the three the reader accepts.
                info = mantissa + "E5|" + std::to_string((static_cast<TSymbolPot*>(s)->Taper() + 1) % 3);
                break;
            default:
                info = mantissa + "E4";
                break;
            }
            l.SetInfo(l.Names(i), info);
        }
    }

    TNumberFormat saved;
    TSymbolList list;
};

TEST_F(Document, WrittenEditedDesignRestoresEveryComponentInEitherLocale)
{
    struct Case {
        char writeSep, readSep;
    };
    // Two pairs read with the separator they were written with, and two read with the other one,
    // as when a design moves between machines with different locales.
    for (const Case c : {Case{'.', '.'}, Case{',', ','}, Case{',', '.'}, Case{'.', ','}}) {
        SCOPED_TRACE(std::string("written with '") + c.writeSep + "', read with '" + c.readSep + "'");
        UseSeparator(c.writeSep);
        TSymbolList edited;
        BuildCatalogue(edited);
        EditEverything(edited);
        // The positions take both ends of the 0 to 100 range and one value between them.
        const std::string text = WriteDocument({"Big muff", 0, 100, 37}, edited);

        const std::vector<std::string> lines = Lines(text);
        // Four head lines, Tab and Pos1 to Pos3, plus 79 components. The components therefore
        // occupy indexes 4 to 82, which the checks below rely on.
        ASSERT_EQ(lines.size(), 83u);
        EXPECT_EQ(lines[0], "Tab=Big muff");
        EXPECT_EQ(lines[1], "Pos1=0");
        EXPECT_EQ(lines[2], "Pos2=100");
        EXPECT_EQ(lines[3], "Pos3=37");
        for (int i = 0; i < edited.Count(); ++i)
            EXPECT_EQ(lines[std::size_t(4 + i)], edited.Names(i) + "=" + edited.GetInfo(edited.Names(i)));
        EXPECT_EQ(lines[4].substr(0, 4), "BC1=");
        EXPECT_EQ(lines[82].substr(0, 4), "VR5=");
        // The writer keeps the locale's separator.
        EXPECT_NE(lines[4].find(c.writeSep), std::string::npos) << lines[4];

        // Switched only after the text is written, so in the mixed cases the reader meets the
        // separator that is not its own.
        UseSeparator(c.readSep);
        TSymbolList restored;
        BuildCatalogue(restored);
        const TParsedDocument doc = ParseDocument(text, restored);
        EXPECT_EQ(doc.tab, "Big muff");
        EXPECT_EQ(doc.pos[0], 0);
        EXPECT_EQ(doc.pos[1], 100);
        EXPECT_EQ(doc.pos[2], 37);
        ASSERT_EQ(doc.components.size(), 79u);
        // Parsing alone leaves restored at its defaults; this call is what changes it.
        ApplyDocumentComponents(doc, restored);

        // An untouched catalogue to compare with. Without it, a restore that did nothing could not
        // be told from one whose edits happened to equal the defaults.
        TSymbolList defaults;
        BuildCatalogue(defaults);
        ASSERT_EQ(restored.Count(), 79);
        for (int i = 0; i < restored.Count(); ++i) {
            const std::string& id = restored.Names(i);
            SCOPED_TRACE(id);
            // Exact equality is intended: both lists got their numbers from the same decimal
            // digits, so no rounding difference is allowed for.
            EXPECT_EQ(restored.GetValue(id), edited.GetValue(id));
            EXPECT_EQ(restored.GetValueR(id), edited.GetValueR(id));
            EXPECT_NE(restored.GetValue(id), defaults.GetValue(id));
            if (restored.Objects(i)->Kind() == TSymbolKind::Pot) {
                EXPECT_EQ(restored.GetPotType(id), edited.GetPotType(id));
                EXPECT_NE(restored.GetPotType(id), defaults.GetPotType(id));
            }
            // Only inductors had their second value edited, so only they can be expected to differ
            // from the defaults here.
            if (restored.Objects(i)->Kind() == TSymbolKind::Inductor) {
                EXPECT_NE(restored.GetValueR(id), defaults.GetValueR(id));
            }
        }
    }
}

TEST_F(Document, MalformedDocumentIsRejectedNamingTheLineAndChangesNothing)
{
    struct Case {
        std::string text;
        int line;
        std::string key, value;
    };
    const std::string good = "Tab=Fender\r\nPos1=10\r\nMR1=47000\r\nFR1=220000\r\n";
    const Case cases[] = {
        {"Tab=Vox\r\nPos1=1\r\nPos2=2\r\nPos3=abc\r\n", 4, "Pos3", "abc"},
        {good + "pos2=1.5\r\n", 5, "pos2", "1.5"},
        {good + "Pos1=7\r\nSL1=5\r\n", 6, "SL1", "5"},
        {good + "FR2=250000|x\r\n", 5, "FR2", "250000|x"},
        {good + "FR2=|1\r\n", 5, "FR2", "|1"},
        // A taper the window cannot show would stop the load after the components were set.
        {good + "FR2=250000|7\r\n", 5, "FR2", "250000|7"},
        {good + "MR3=1000000|263\r\n", 5, "MR3", "1000000|263"},
        {good + "MR3=1000000|256\r\n", 5, "MR3", "1000000|256"},
        {good + "MC1=\r\n", 5, "MC1", ""},
        {good + "mc2=22n\r\n", 5, "mc2", "22n"},
        {good + "VC1=1.2.3\r\n", 5, "VC1", "1.2.3"},
        {"\n\r\n\rHR1=1" + std::string("\0", 1) + "2\n", 4, "HR1",
         std::string("1\0"
                     "2",
                     3)},
        {"PG=1000\rPR1=\xff\xfe\r", 2, "PR1", "\xff\xfe"},
        // Reported in the loader's order: positions by number, then components by line.
        {"MR1=x\r\nPos3=x\r\nPos2=y\r\n", 3, "Pos2", "y"},
        {"Pos3=x\r\nMR1=x\r\n", 1, "Pos3", "x"},
        {"MR1=x\r\nMR2=y\r\nPos1=1\r\n", 1, "MR1", "x"},
        // Load values are plain numbers, checked after the components.
        {good + "LoadR=abc\r\n", 5, "LoadR", "abc"},
        {good + "loadc=470p\r\n", 5, "loadc", "470p"},
        {"LoadR=x\r\nMR1=y\r\n", 2, "MR1", "y"},
        {"LoadC=x\r\nLoadR=y\r\n", 2, "LoadR", "y"},
        // No passive part or load is negative, none beyond what the
        // calculation carries, and no text has a field too many.
        {good + "HG=-48400\r\n", 5, "HG", "-48400"},
        {good + "MC1=1e-300\r\n", 5, "MC1", "1e-300"},
        {good + "MR2=1e3|1|1\r\n", 5, "MR2", "1e3|1|1"},
        {good + "SL1=6|-600\r\n", 5, "SL1", "6|-600"},
        {good + "LoadR=-1\r\n", 5, "LoadR", "-1"},
        {good + "LoadC=1e-100\r\n", 5, "LoadC", "1e-100"},
        {good + "LoadC=1e308\r\n", 5, "LoadC", "1e308"},
        // The drive is checked whole, after the load.
        {good + "Drive=12AX7;0;1500;0\r\n", 5, "Drive", "12AX7;0;1500;0"},
        {good + "drive=EL84;100000;1500;0\r\n", 5, "drive", "EL84;100000;1500;0"},
        {good + "Drive=R;-1\r\n", 5, "Drive", "R;-1"},
        {good + "Drive=38k\r\n", 5, "Drive", "38k"},
        {"Drive=x\r\nLoadR=y\r\n", 2, "LoadR", "y"},
    };
    // Taken once for all cases: the list must stay the same through every refusal, so a change
    // made by one case would also fail those after it.
    const std::vector<std::string> before = Infos(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseDocument(c.text, list);
            ADD_FAILURE() << "accepted";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Key(), c.key);
            EXPECT_EQ(e.Text(), c.value);
            const std::string message = e.what();
            // Searching backwards from position 0 can only match at the start, so this asks
            // whether the message begins with the text. It stops before the value because the
            // message may show that escaped or shortened, while Text() holds it raw.
            EXPECT_EQ(message.rfind("Line " + std::to_string(c.line) + ": \"" + c.key + "\" value \"", 0), 0u)
                << message;
            // The cast matters where char is signed: bytes of a UTF-8 character would be negative
            // and count as below 0x20.
            for (char ch : message)
                EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << message;
        }
        EXPECT_EQ(Infos(list), before);
    }
}

TEST_F(Document, RefusalsSayWhatRuleTheValueBreaks)
{
    // One refusal for each rule: sign, number of fields, range. The whole sentence is compared,
    // including the limits and units it tells the user.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"HG=-48400\r\n", "Line 1: \"HG\" value \"-48400\" is negative: a resistance must be 0 or from 1 "
                          "m\u03a9 to 1 G\u03a9"},
        {"Tab=Marshall\r\nMR2=1e3|1|1\r\n",
         "Line 2: \"MR2\" value \"1e3|1|1\" has more than two fields separated by \"|\""},
        {"LoadC=1e-100\r\n",
         "Line 1: \"LoadC\" value \"1e-100\" is out of range: a capacitance must be 0 or from 1 fF to 1 mF"},
    };
    for (const auto& c : cases) {
        try {
            ParseDocument(c.text, list);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const DocumentError& e) {
            // Both sides are C strings, so EXPECT_STREQ is needed to compare the characters;
            // EXPECT_EQ would compare the addresses.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // 0 takes a capacitor out, and a 0 ohm load shorts the output: both read.
    const TParsedDocument doc = ParseDocument("MC1=0\r\nLoadR=0\r\nLoadC=1E-15\r\n", list);
    // 1E-15 is exactly the 1 fF lower limit, so the limit itself is accepted, and 0 is accepted
    // although it lies below that limit.
    EXPECT_EQ(doc.load, (TLoad{0.0, 1e-15}));
    ASSERT_EQ(doc.components.size(), 1u);
    EXPECT_EQ(doc.components[0].info, "0");
}

TEST_F(Document, LoadIsWrittenAfterTheComponentsOnlyWhenSet)
{
    struct Case {
        TLoad load;
        std::vector<std::string> extra; // lines after the components, "." locale
    };
    const Case cases[] = {
        {{}, {}},
        {{47000.5, {}}, {"LoadR=47000.5"}},
        {{{}, 4.7e-10}, {"LoadC=4.7E-10"}},
        {{1e6, 1.25e-10}, {"LoadR=1000000", "LoadC=1.25E-10"}},
    };
    for (const Case& c : cases) {
        for (const char sep : {'.', ','}) {
            // The case without a load has no extra lines, and back() must not be called on an
            // empty vector.
            SCOPED_TRACE(c.extra.empty() ? "no load" : c.extra.back());
            UseSeparator(sep);
            TDocumentState state{"Vox", 1, 2, 3};
            // The same state without a load. Its length marks where the added lines start in the
            // second text.
            const std::string plain = WriteDocument(state, list);
            state.load = c.load;
            const std::string text = WriteDocument(state, list);
            // Everything before the load lines is the document of today.
            ASSERT_EQ(text.substr(0, plain.size()), plain);
            std::vector<std::string> extra = Lines(text.substr(plain.size()));
            // The expected lines are given with a point, so the comma of the other locale is
            // turned into one before comparing. The text parsed below is left as written.
            for (std::string& line : extra)
                for (char& ch : line)
                    if (ch == ',')
                        ch = '.';
            EXPECT_EQ(extra, c.extra);
            // Reading under the other separator shows that the load comes back whatever the
            // locale.
            UseSeparator(sep == '.' ? ',' : '.');
            EXPECT_EQ(ParseDocument(text, list).load, c.load);
        }
    }
    // A load alone makes a document; an empty value leaves its part off; the
    // first line of a key wins.
    EXPECT_EQ(ParseDocument("LoadR=1000\r\n", list).load, (TLoad{1000.0, {}}));
    EXPECT_EQ(ParseDocument("LoadR=\r\nLoadC=1e-9\r\n", list).load, (TLoad{{}, 1e-9}));
    // The later loradr value is not a number, yet the document is accepted: a repeated key is
    // skipped without its value being checked.
    EXPECT_EQ(ParseDocument("LoadR=1\r\nloadr=x\r\n", list).load, (TLoad{1.0, {}}));
}

TEST_F(Document, DriveIsWrittenAfterTheLoadOnlyWhenNotTheCircuitsOwn)
{
    TDrive resistance;
    resistance.kind = TDriveKind::Resistance;
    resistance.r = 38000;
    TDrive triode;
    triode.kind = TDriveKind::Triode;
    triode.triode = {"12AT7", 220e3, 2.7e3, 0};
    struct Case {
        // A null line means that no Drive line is expected, which is the case for a default
        // TDrive. The tests of c.line below keep a null pointer out of std::string.
        TDrive drive;
        const char* line; // "." locale
    } cases[] = {{resistance, "Drive=R;38000"}, {triode, "Drive=12AT7;220000;2700;0"}, {TDrive{}, nullptr}};
    // Read here, before the loop starts changing the separator. The last field, 0.000022, is what
    // the check after the loop expects as ck, 22e-6.
    const TDrive stage = ReadDriveText("12AX7;100000;1500;0.000022");
    for (const Case& c : cases) {
        for (const char sep : {'.', ','}) {
            SCOPED_TRACE(c.line ? c.line : "own");
            UseSeparator(sep);
            // The load is set so that the text without a drive already ends in a LoadR line. The
            // prefix check then also proves that the drive comes after the load.
            TDocumentState state{"Vox", 1, 2, 3, TLoad{1e6, {}}};
            const std::string plain = WriteDocument(state, list);
            state.drive = c.drive;
            const std::string text = WriteDocument(state, list);
            // Everything before it is the document of today.
            ASSERT_EQ(text.substr(0, plain.size()), plain);
            EXPECT_EQ(text.substr(plain.size()), c.line ? c.line + std::string("\r\n") : "");
            UseSeparator(sep == '.' ? ',' : '.');
            EXPECT_EQ(ParseDocument(text, list).drive, c.drive);
        }
    }
    EXPECT_EQ(stage.triode.ck, 22e-6);
    // A drive alone makes a document; an empty value is the circuit's own; the first line wins.
    EXPECT_EQ(ParseDocument("Drive=R;1000\r\n", list).drive.r, 1000.0);
    EXPECT_EQ(ParseDocument("Drive=\r\nLoadR=1\r\n", list).drive, TDrive{});
    // The kind letter is read in either case, and the second line, which would be refused alone,
    // is skipped because the key has already been seen.
    EXPECT_EQ(ParseDocument("Drive=r;5\r\ndrive=x\r\n", list).drive.r, 5.0);
    EXPECT_EQ(ParseDocument("LoadR=1\r\n", list).drive, TDrive{});
}

TEST_F(Document, FileWithoutAnyKeyIsNotADocument)
{
    // Lengths are given because a plain literal would end at its first NUL: two mark bytes, then
    // nine characters of two bytes each, 18 in all. The NUL after each letter keeps "Tab" from
    // being recognised.
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("T\0a\0b\0=\0V\0o\0x\0\r\0\n\0", 18);
    // None of these has a known key, though some contain an equals sign or a name that resembles
    // one, such as Pos4 or XR9. A completely empty text is not in the list because it is accepted
    // as an empty document; a single line end is not.
    const std::string cases[] = {
        "\x89PNG\r\n\x1a\n" + std::string("\0\0\0\rIHDR", 8) + "\x01\x02=\x03",
        utf16,
        "Foo=bar\r\nPos4=1\r\nXR9=1000\r\n",
        "just a line of text",
        "\xEF\xBB\xBF\xEF\xBB\xBFTab=Vox\r\n", // a second mark is no longer the file's start
        "\r\n",
    };
    const std::vector<std::string> before = Infos(list);
    for (const std::string& text : cases) {
        SCOPED_TRACE(MessageText(text));
        try {
            ParseDocument(text, list);
            ADD_FAILURE() << "accepted";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.Line(), 0);
            EXPECT_EQ(std::string(e.what()), "not a Quillmark document");
        }
        EXPECT_EQ(Infos(list), before);
    }
}

// Where the app and the CLI put the page and the bars after a load.
TEST_F(Document, PlacementKeepsWhatTheDocumentDoesNotSay)
{
    struct Case {
        std::string text;
        TDocumentPlacement expected;
    };
    const int vox = Library().IndexOf("vox"), bigMuff = Library().IndexOf("big-muff");
    const TDocumentPlacement start{vox, {10, 20, 30}};
    // The tab name must match exactly: other capitals or a trailing blank leave the page at Vox.
    // Positions are held to 0 to 100, so 150 becomes 100 and -5 becomes 0, and a missing or empty
    // one keeps its starting value.
    const Case cases[] = {
        {"Tab=Big muff\r\n", {bigMuff, {10, 20, 30}}},
        {"Tab=big muff\r\nPos2=70\r\n", {vox, {10, 70, 30}}},
        {"Tab=Hiwatt \r\nPos1=150\r\nPos3=-5\r\n", {vox, {100, 20, 0}}},
        {"Tab=\r\nPos1=\r\nMR1=1000\r\n", {vox, {10, 20, 30}}},
        {"", {vox, {10, 20, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TDocumentPlacement got = PlaceDocument(ParseDocument(c.text, list), start);
        EXPECT_EQ(got.page, c.expected.page);
        EXPECT_EQ(got.pos, c.expected.pos);
    }
}

TEST_F(Document, OnlyRegularFilesUpToTheCapAreRead)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("qm_docread_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes are in the file before the path is returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    const std::string doc = "Tab=Vox\r\nPos1=3\r\n";
    const fs::path plain = write("plain.qsf", doc);
    // A file of exactly the cap is read and one byte more is refused. The content is no document,
    // which does not matter here: ReadDocumentFile checks the kind and size of a file, not its
    // text.
    const fs::path atCap = write("cap.qsf", std::string(MaxDocumentBytes, 'x'));
    const fs::path overCap = write("big.qsf", std::string(MaxDocumentBytes + 1, 'x'));
    const fs::path fifo = dir / "x.qsf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link's target decides, not the link itself, so a pipe reached through a link has to be
    // refused as well.
    fs::create_symlink(fifo, dir / "link.qsf");

    std::string bytes;
    EXPECT_EQ(ReadDocumentFile(plain, bytes), "");
    EXPECT_EQ(bytes, doc);
    EXPECT_EQ(ReadDocumentFile(atCap, bytes), "");
    EXPECT_EQ(bytes.size(), MaxDocumentBytes);

    struct Case {
        fs::path path;
        std::string why;
    };
    // Opening the pipe would wait for a writer for ever, /dev/zero never ends.
    const Case refused[] = {
        {fifo, "not a regular file"},
        {dir / "link.qsf", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {dir, "not a regular file"},
        {overCap, "larger than 1 MiB, too large to be a document"},
        {dir / "missing.qsf", std::make_error_code(std::errc::no_such_file_or_directory).message()},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path.string());
        // Filled beforehand to show that a refusal empties the output, so a caller cannot mistake
        // earlier bytes for this file's content.
        bytes = "left over";
        EXPECT_EQ(ReadDocumentFile(c.path, bytes), c.why);
        EXPECT_EQ(bytes, "");
    }
    fs::remove_all(dir);
}

TEST_F(Document, ErrorMessagesReadAsOneSentence)
{
    struct Case {
        std::string text, message;
    };
    // The value is checked before the taper: "x|7" breaks both rules and is reported as an invalid
    // value. The "a\x01" literal is split before the b, which would otherwise be read as another
    // hex digit of the escape.
    const Case cases[] = {
        {"Tab=Vox\r\nPos1=1\r\nPos2=2\r\nPos3=abc\r\n",
         "Line 4: \"Pos3\" value \"abc\" is not a valid integer"},
        {"SL1=5\r\n", "Line 1: \"SL1\" value \"5\" is not a valid inductor value"},
        {"x\r\nFR2=1|\r\n", "Line 2: \"FR2\" value \"1|\" is not a valid potentiometer value"},
        {"FR2=1|256\r\n", "Line 1: \"FR2\" value \"1|256\" has a taper code other than 0, 1 or 2"},
        {"FR2=x|7\r\n", "Line 1: \"FR2\" value \"x|7\" is not a valid potentiometer value"},
        {"MR1=a\x01"
         "b\r\n",
         "Line 1: \"MR1\" value \"a\\x01b\" is not a valid resistor value"},
    };
    for (const Case& c : cases) {
        try {
            ParseDocument(c.text, list);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const DocumentError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(Document, ReadingRules)
{
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> tab;
        std::array<std::optional<int>, 3> pos;
        std::vector<std::string> components; // "ID=info" in file order
    };
    // Component names come back in the catalogue's spelling, so mr1 is expected as MR1. A blank
    // beside the key makes it unknown, as in "MR1 =5". An empty first value still claims its key:
    // after "Pos1=", a later "Pos1=5" is ignored and the position stays unset.
    const Case cases[] = {
        {"empty file", "", {}, {}, {}},
        {"byte-order mark alone", "\xEF\xBB\xBF", {}, {}, {}},
        {"byte-order mark before the first key", "\xEF\xBB\xBFTab=Vox\r\nPos1=3\r\n", "Vox", {3, {}, {}}, {}},
        {"one key with an empty value makes a document", "junk\r\nPos2=\r\n", {}, {}, {}},
        {"keys in any case",
         "tAB=Vox\r\npos1=7\r\nPOS2=8\r\npOs3=9\r\nmr1=1000\r\n",
         "Vox",
         {7, 8, 9},
         {"MR1=1000"}},
        {"first line wins",
         "Pos1=10\r\nPos1=20\r\nMR1=1000\r\nmr1=2000\r\nTab=Vox\r\nTab=Hiwatt\r\n",
         "Vox",
         {10, {}, {}},
         {"MR1=1000"}},
        {"an empty first value wins too", "Pos1=\r\nPos1=5\r\nTab=\r\nTab=Vox\r\n", {}, {}, {}},
        {"unknown keys and lines without = ignored",
         "Foo=bar\r\njust text\r\n=x\r\nXX9=1\r\nMR1 =5\r\n MR1=5\r\nPos4=1\r\nM\xc3\xa9=1\r\nFC1=1E-9\r\n",
         {},
         {},
         {"FC1=1E-9"}},
        {"value after the first =", "Tab=a=b\r\n", "a=b", {}, {}},
        {"LF line ends", "Tab=Vox\nPos1=1\nFR1=1000\n", "Vox", {1, {}, {}}, {"FR1=1000"}},
        {"lone CR line ends", "Tab=Vox\rPos1=1\rFR1=1000\r", "Vox", {1, {}, {}}, {"FR1=1000"}},
        {"mixed ends, no final end", "Tab=Vox\r\n\nPos1=1\r\r\nFR1=1000", "Vox", {1, {}, {}}, {"FR1=1000"}},
        {"file order kept", "VC1=1E-9\r\nBR1=5\r\nmc1=2E-9\r\n", {}, {}, {"VC1=1E-9", "BR1=5", "MC1=2E-9"}},
        {"positions beyond the bars read as written", "Pos1=150\r\nPos2=-5\r\n", {}, {150, -5, {}}, {}},
        {"either decimal separator",
         "MC1=4,7E-10\r\nMC2=2.2E-8\r\nSL1=6,5|600.5\r\n",
         {},
         {},
         {"MC1=4.7E-10", "MC2=2.2E-8", "SL1=6.5|600.5"}},
    };
    // The expected component texts use a point, and the reader rewrites numbers in the separator
    // in force, so the format has to be fixed first.
    UseSeparator('.');
    const std::vector<std::string> before = Infos(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TParsedDocument doc = ParseDocument(c.text, list);
        EXPECT_EQ(doc.tab, c.tab);
        EXPECT_EQ(doc.pos, c.pos);
        std::vector<std::string> got;
        for (const TDocumentComponent& comp : doc.components)
            got.push_back(comp.id + "=" + comp.info);
        EXPECT_EQ(got, c.components);
        EXPECT_EQ(Infos(list), before);
    }
}

TEST_F(Document, EitherSeparatorIsStoredAsTheLocaleOne)
{
    for (char sep : {'.', ','}) {
        SCOPED_TRACE(sep);
        UseSeparator(sep);
        const TParsedDocument doc = ParseDocument("MC1=4.7E-10\r\nMC2=2,2E-8\r\nSL1=6.5|600,5\r\n", list);
        ASSERT_EQ(doc.components.size(), 3u);
        const std::string s(1, sep);
        EXPECT_EQ(doc.components[0].info, "4" + s + "7E-10");
        EXPECT_EQ(doc.components[1].info, "2" + s + "2E-8");
        EXPECT_EQ(doc.components[2].info, "6" + s + "5|600" + s + "5");
        EXPECT_EQ(doc.components[2].line, 3);
        // Applied under the format it was parsed with, since the info texts now carry that
        // separator.
        ApplyDocumentComponents(doc, list);
        EXPECT_EQ(list.GetValue("MC1"), 4.7E-10);
        EXPECT_EQ(list.GetValue("MC2"), 2.2E-8);
        EXPECT_EQ(list.GetValue("SL1"), 6.5);
        EXPECT_EQ(list.GetValueR("SL1"), 600.5);
    }
}

TEST_F(Document, AnyBytesAreReadWithoutCrash)
{
    // Fragments that steer random documents into every branch of the reader.
    const std::vector<std::string> pieces = {
        "Tab=", "Pos1=",      "pos2=", "Pos3=",    "FR2=", "SL1=", "MC1=",
        "HG=",  "=",          "|",     "\r",       "\n",   "\r\n", std::string("\0", 1),
        "\xff", "\xc3",       "\xa9",  "1",        "-",    "E",    ".",
        ",",    "9999999999", "abc",   "250000|1",
    };
    // The fixed seed, and plain remainders instead of a library distribution, give the same
    // documents on every platform, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = int(rng() % 24);
        for (int i = 0; i < n; ++i) {
            // About one piece in four is a raw byte and the rest are fragments. Random bytes alone
            // would hardly ever form a known key and get past the first check.
            if (rng() % 4 == 0)
                text.push_back(char(rng() % 256));
            else
                text += pieces[rng() % pieces.size()];
        }
        try {
            const TParsedDocument doc = ParseDocument(text, list);
            // A fresh catalogue takes the values, so list keeps its defaults for all rounds.
            TSymbolList copy;
            BuildCatalogue(copy);
            ApplyDocumentComponents(doc, copy); // accepted means it applies
        } catch (const DocumentError& e) {
            const std::string message = e.what();
            if (e.Line() == 0)
                EXPECT_EQ(message, "not a Quillmark document");
            else
                EXPECT_GE(e.Line(), 1);
            EXPECT_LT(message.size(), 400u);
            EXPECT_EQ(message.find('\0'), std::string::npos);
        }
    }

    // A huge line: the message stays short.
    const std::string huge = "FR1=" + std::string(5'000'000, '7') + "x\r\n";
    // Handed straight to ParseDocument, because ReadDocumentFile would refuse a text of this size.
    // The limit on the message is tighter than above, as the value must be cut however long it is.
    try {
        ParseDocument(huge, list);
        ADD_FAILURE() << "accepted";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e.Line(), 1);
        EXPECT_LT(std::string(e.what()).size(), 200u);
    }
}

// Needs no fixture, as no number format is involved. Valid UTF-8 passes through, while control
// characters and bytes that form no valid character are shown one by one as \x and two hex digits.
TEST(DocumentMessageText, ShowsBadBytesAndCutsLongText)
{
    EXPECT_EQ(MessageText("plain"), "plain");
    EXPECT_EQ(MessageText("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(MessageText(std::string("a\0b", 3)), "a\\x00b");
    // 0xFF cannot occur in UTF-8, and 0xC3 opens a two-byte character whose second byte is missing
    // here.
    EXPECT_EQ(MessageText("\xff\xc3"), "\\xFF\\xC3");
    EXPECT_EQ(MessageText("\xed\xa0\x80"), "\\xED\\xA0\\x80"); // a surrogate is not UTF-8
    // The limit counts the text kept, and the three dots come on top of it: a limit of 3 gives six
    // characters.
    EXPECT_EQ(MessageText("abcdef", 3), "abc...");
    // C1 controls are valid UTF-8 but a terminal obeys them (U+009B is ESC [).
    EXPECT_EQ(MessageText("a\xc2\x9b"
                          "2J\xc2\xb5\xce\xa9\x1b\x7f"),
              "a\\xC2\\x9B2J\xc2\xb5\xce\xa9\\x1B\\x7F");
}

} // namespace
