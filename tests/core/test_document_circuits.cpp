// Imported circuits in documents: the lines they add, read back whole, and the
// refusals that name the line.

#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/calccli.h"
#include "calc/evaluate.h"
#include "calc/sweep.h"
#include "doc/core/document.h"
#include "doc/core/document_circuits.h"
#include "circuit/core/builtins.h"
#include "model/core/notation.h"

namespace {

using namespace qm;

// The netlist most tests here share. Its line ends are mixed, \r\n for the first two lines and \n
// after, and its comment holds a backslash, so storing it on one document line works only if all
// three characters are escaped. The .step line makes tilt a knob by itself; spare becomes one only
// when the reader is asked for it by name.
const std::string Tilt = "Tilt\r\n"
                         "* a back\\slash in a comment\r\n"
                         ".param tilt=0.5 spare=0.25\n"
                         "V1 in 0 AC 1\n"
                         "R1 in a 10k\n"
                         "Rt a out {100k*(1-tilt)+1}\n"
                         "Rb out 0 {100k*tilt+1}\n"
                         "C1 a 0 22n\n"
                         "L1 in out 1 Rser=5\n"
                         ".step param tilt 0 1 0.5\n"
                         ".end\n";

// The circuit above as a user would have left it, with every kind of setting a document stores.
// Tests that need a variant change the copy they get.
TOwnCircuitDocument TiltDocument()
{
    TOwnCircuitDocument d;
    d.source.caption = "My tilt";
    d.source.fileName = "tilt.cir";
    d.source.netlist = Tilt;
    // spare drives no part, so naming it here is what turns it into a knob. Without this line the
    // circuit has tilt alone, and a stored position for spare would name a knob it lacks.
    d.source.knobs = {"spare"};
    d.knobs = {{"tilt", 70}, {"spare", 10}};
    // Both values differ from the netlist's, since only edited parts are stored: R1 goes from 10k
    // to 4700, and L1 from 1 H to 2 H. An inductor's text is its value and its series resistance
    // with a bar between, so "2|5" keeps the Rser=5.
    d.parts = {{"R1", "4700"}, {"L1", "2|5"}};
    return d;
}

// A document of the eight as the program writes it, then `own`'s lines.
std::string DocumentWith(const std::vector<TOwnCircuitDocument>& own)
{
    TSymbolList list;
    BuildCatalogue(list);
    return WriteDocument(TDocumentState{"My tilt", 70, 10, 50, {}}, list) + WriteOwnCircuits(own);
}

// An empty list writes no line at all, not even a zero count, and a document without the count
// reads as one with no circuits rather than as an error.
TEST(DocumentCircuits, NoneAddsNothing)
{
    EXPECT_EQ(WriteOwnCircuits({}), "");
    TSymbolList list;
    BuildCatalogue(list);
    const std::string plain = WriteDocument(TDocumentState{}, list);
    EXPECT_EQ(ParseOwnCircuits(plain).size(), 0u);
    // "Circuit" is the start of the count's key and of each circuit's own keys, so one search
    // rules out both.
    EXPECT_EQ(plain.find("Circuit"), std::string::npos);
}

TEST(DocumentCircuits, ReadBackWhole)
{
    const std::vector<TOwnCircuitDocument> written = {TiltDocument(), TiltDocument()};
    std::vector<TOwnCircuitDocument> docs = written;
    // The captions must differ, because two circuits with the same one are refused on reading.
    docs[1].source.caption = "Second";
    docs[1].source.fileName.clear();
    // With no knob asked for by name, spare is a plain parameter in the second circuit. Its
    // positions therefore list tilt only, here at 0, the lowest position.
    docs[1].source.knobs.clear();
    docs[1].knobs = {{"tilt", 0}};
    docs[1].parts.clear();
    const std::string bytes = DocumentWith(docs);
    // One line each: the netlist's line ends and backslashes are escaped.
    EXPECT_NE(bytes.find("\r\nCircuit1Netlist=Tilt\\r\\n* a back\\\\slash in a comment\\r\\n.param"),
              std::string::npos);
    EXPECT_NE(bytes.find("\r\nCircuits=2\r\nCircuit1Caption=My tilt\r\nCircuit1File=tilt.cir\r\n"),
              std::string::npos);

    const std::vector<TParsedOwnCircuit> parsed = ParseOwnCircuits(bytes);
    ASSERT_EQ(parsed.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Equality of the whole document covers caption, file name, netlist, knob names, positions
        // and edited parts together. The index is printed so a failure tells which of the two
        // circuits differs.
        EXPECT_EQ(parsed[i].document, docs[i]) << i;
        EXPECT_EQ(parsed[i].read.circuit.caption, docs[i].source.caption);
        EXPECT_EQ(parsed[i].document.source.netlist, Tilt);
    }
    // The first circuit has tilt from .step and spare by request; the second has tilt alone.
    EXPECT_EQ(parsed[0].read.circuit.knobs.size(), 2u);
    EXPECT_EQ(parsed[1].read.circuit.knobs.size(), 1u);
    // The rest of the document reads as it always did.
    TSymbolList list;
    // The ordinary reader has to pass over the circuit lines, and the tab it returns may be the
    // caption of an imported circuit.
    BuildCatalogue(list);
    EXPECT_EQ(ParseDocument(bytes, list).tab, std::optional<std::string>("My tilt"));
}

// A circuit's included files are stored whole and read from the document: the
// folder named does not exist, so no file could have been opened.
TEST(DocumentCircuits, IncludedFilesAreStoredAndReadFromTheDocument)
{
    TOwnCircuitDocument d;
    d.source.caption = "Included";
    d.source.fileName = "/nowhere/amp/stack.cir";
    // The two references differ in kind: one is relative with a backslash, to be resolved against
    // the folder of stack.cir, the other absolute and picking the section tt of a library.
    d.source.netlist = "stack\n.include parts\\tone.inc\n.lib /nowhere/lib/caps.lib tt\n.end\n";
    // Each include is held under its resolved path with forward slashes, so parts\tone.inc is
    // found as /nowhere/amp/parts/tone.inc. The text keeps its own line ends and backslash, which
    // puts the escaping to work here too.
    d.source.includes = {{"/nowhere/amp/parts/tone.inc", "V1 in 0 AC 1\r\nR1 in out 4k7 ; a back\\slash\n"},
                         {"/nowhere/lib/caps.lib", ".lib tt\nC1 out 0 22n\n.endl\n"}};
    d.knobs = {};
    const std::string bytes = DocumentWith({d});
    EXPECT_NE(bytes.find("\r\nCircuit1Include.1.Path=/nowhere/amp/parts/tone.inc\r\n"
                         "Circuit1Include.1.Text=V1 in 0 AC 1\\r\\nR1 in out 4k7 ; a back\\\\slash\\n\r\n"
                         "Circuit1Include.2.Path=/nowhere/lib/caps.lib\r\n"),
              std::string::npos)
        << bytes;
    const std::vector<TParsedOwnCircuit> parsed = ParseOwnCircuits(bytes);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].document, d);
    // The two values come one from each included file, 4k7 being 4700, so both texts were read and
    // not merely carried along.
    EXPECT_DOUBLE_EQ(parsed[0].read.circuit.FindPart("R1")->value, 4700);
    EXPECT_DOUBLE_EQ(parsed[0].read.circuit.FindPart("C1")->value, 22e-9);
    EXPECT_EQ(parsed[0].read.includes, d.source.includes);
    // A circuit without includes writes no such line.
    EXPECT_EQ(DocumentWith({TiltDocument()}).find("Include"), std::string::npos);

    // A path without its text, and a text the document does not hold.
    std::string cut = bytes;
    const std::size_t text = cut.find("Circuit1Include.2.Text=");
    // Takes out the whole line: from the key to its line end, plus 2 for the \r\n, less the start.
    // The path line before it is left without its partner.
    cut.erase(text, cut.find("\r\n", text) + 2 - text);
    EXPECT_THROW(ParseOwnCircuits(cut), DocumentError);
    std::string other = bytes;
    // Both strings are 27 characters, and the key in front keeps the search off the netlist, which
    // names the same folder. The stored path becomes /elsewhere/l/caps.lib while the netlist still
    // asks for /nowhere/lib/caps.lib.
    other.replace(other.find("Include.2.Path=/nowhere/lib"), 27, "Include.2.Path=/elsewhere/l");
    try {
        ParseOwnCircuits(other);
        ADD_FAILURE() << "read";
    } catch (const DocumentError& e) {
        EXPECT_NE(std::string(e.what()).find("the document holds no such file"), std::string::npos) << e.what();
    }
}

// The input chosen among several AC sources is kept: read back, the other source drives.
TEST(DocumentCircuits, TheInputChosenAmongSeveralSourcesIsKept)
{
    TOwnCircuitDocument d;
    d.source.caption = "Two inputs";
    d.source.netlist = "two inputs\nV1 a 0 AC 1\nV2 b 0 AC 1\nR1 a out 10k\nR2 b out 1k\nR3 out 0 10k\n";
    // An empty input means no choice was made, and the first source, V1, drives.
    for (const char* input : {"", "V2"}) {
        d.source.input = input;
        const std::string bytes = DocumentWith({d});
        // Only a choice other than the first writes a line.
        EXPECT_EQ(bytes.find("Circuit1Source="), *input ? bytes.find("Circuit1Source=V2\r\n") : std::string::npos);
        const std::vector<TParsedOwnCircuit> parsed = ParseOwnCircuits(bytes);
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed[0].document.source, d.source);
        const TCircuit& c = parsed[0].read.circuit;
        // The circuit has resistors only, so its level is the same at every frequency and the
        // first point is enough to check.
        const TCurveSet curves = Evaluate(c, DefaultDesign(c), StepHigh, evLevel);
        // V1 through 10k into 10k || 1k, or V2 through 1k into 10k || 10k.
        const double want = *input ? 5000.0 / 6000 : (10000.0 / 11) / (10000 + 10000.0 / 11);
        // The source not chosen counts as a short to ground, which puts its resistor across R3. V1
        // gives 909.1/10909.1 = 0.0833, or -21.6 dB, and V2 gives 5000/6000 = 0.833, or -1.6 dB,
        // so a lost choice shows as 20 dB.
        EXPECT_NEAR(curves.level[FirstPoint], 20 * std::log10(want), 1e-9) << input;
    }
}

// The list is filled from the circuit itself, so nothing counts as edited until a value is set.
// What EditedParts returns is what a document stores.
TEST(DocumentCircuits, EditedPartsAreThoseAwayFromTheNetlist)
{
    const TNetlistCircuit read = ReadNetlist(Tilt);
    TSymbolList list;
    AddCircuitParts(read.circuit, list);
    EXPECT_TRUE(EditedParts(read.circuit, list).empty());
    list.SetInfo("C1", "1e-08");
    list.SetInfo("L1", "1|7");
    using Parts = std::vector<std::pair<std::string, std::string>>;
    // The texts come back in the program's own form, "1e-08" as "1E-8", not as they were typed.
    EXPECT_EQ(EditedParts(read.circuit, list), (Parts{{"C1", "1E-8"}, {"L1", "1|7"}}));
    // This is the netlist's 22n again. Setting a part back to its original value takes it out of
    // the edited ones.
    list.SetInfo("C1", "2.2e-08");
    EXPECT_EQ(EditedParts(read.circuit, list), (Parts{{"L1", "1|7"}}));
    // The legs that follow the knob are in the list but not the user's to set.
    const TCircuitPart* leg = read.circuit.FindPart("Rt");
    ASSERT_NE(leg, nullptr);
    EXPECT_FALSE(EditablePart(*leg));
    EXPECT_GE(list.IndexOf("Rt"), 0);
}

TEST(DocumentCircuits, PositionsAreClampedAndUnnamedKnobsTakeTheirDefault)
{
    std::string bytes = DocumentWith({TiltDocument()});
    const std::size_t at = bytes.find("Circuit1Knob.tilt=70");
    ASSERT_NE(at, std::string::npos);
    // The key changes case and the position leaves the range. It is still taken as tilt's, under
    // the netlist's spelling of the name, and 250 is held to 100.
    bytes.replace(at, 20, "circuit1knob.TILT=250");
    // The 23 characters are the line with its \r\n. With no stored position, spare takes the
    // netlist's value, 0.25, as position 25.
    bytes.erase(bytes.find("Circuit1Knob.spare=10\r\n"), 23);
    const std::vector<TParsedOwnCircuit> parsed = ParseOwnCircuits(bytes);
    ASSERT_EQ(parsed.size(), 1u);
    using Knobs = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(parsed[0].document.knobs, (Knobs{{"tilt", 100}, {"spare", 25}}));
}

// Each case spoils one line of a document that reads well, then checks both the line number and
// the reason given.
TEST(DocumentCircuits, BadDataIsRefusedWithItsLine)
{
    const std::string good = DocumentWith({TiltDocument()});
    auto lineOf = [&](const std::string& key) {
        // The match begins at the \r\n that ends the line before the key. That newline is not
        // among those counted, and lines start at 1, hence the start at 2: a key on the second
        // line has no newline before the match and gives 2.
        const std::size_t at = good.find("\r\n" + key + "=");
        int line = 2;
        for (std::size_t i = 0; i < at; ++i)
            line += good[i] == '\n';
        return line;
    };
    auto with = [&](const std::string& key, const std::string& value) {
        std::string bytes = good;
        // Skips the \r\n that was matched, so only the key and its value are replaced. The line
        // count stays the same, and numbers taken from the good document hold for the changed one.
        const std::size_t at = bytes.find("\r\n" + key + "=") + 2;
        const std::size_t end = bytes.find("\r\n", at);
        bytes.replace(at, end - at, key + "=" + value);
        return bytes;
    };
    struct Case {
        std::string bytes;
        int line;
        std::string message;
    };
    // Whatever fails while the netlist is read, an unknown output node or knob included, is
    // reported at the netlist's line of the document; the line within the netlist is part of the
    // message. The replacement netlists keep .param spare because the document still asks for that
    // knob. Lines added at the end follow L1's, the last one, hence the + 1.
    const Case cases[] = {
        {with("Circuits", "x"), lineOf("Circuits"), "is not a number of circuits from 0 to 64"},
        {with("Circuits", "65"), lineOf("Circuits"), "is not a number of circuits"},
        {with("Circuits", "2"), lineOf("Circuits"), "promises circuit 2, but its caption is missing"},
        {with("Circuit1Netlist", ""), lineOf("Circuits"), "promises circuit 1, but its netlist is missing"},
        {with("Circuit1Caption", "fender"), lineOf("Circuit1Caption"),
         "is the caption of a built-in circuit"},
        {with("Circuit1Netlist", "t\\n.param spare=0.5\\nV1 in 0 AC 1\\nQ1 out in 0 npn\\n.end"),
         lineOf("Circuit1Netlist"),
         "circuit \"My tilt\" cannot be read: tilt.cir, line 4: \"Q1 out in 0 npn\""},
        {with("Circuit1Netlist",
              "t\\n.param spare=0.5\\nV1 in 0 AC 1\\nR1 in out 1k\\n(\\nR2 out 0 1k\\n.end"),
         lineOf("Circuit1Netlist"), "tilt.cir, line 5: \"(\": a line of only parentheses and commas"},
        {with("Circuit1Netlist", "t\\n.param spare=0.5\\nV1 in 0 AC 1\\nR1 in out \x1b[2J\\nR2 out 0 1k"),
         lineOf("Circuit1Netlist"), "\"\\x1B[2J\" is not a number"},
        {with("Circuit1OutNode", "nowhere"), lineOf("Circuit1Netlist"),
         "there is no output node \"nowhere\""},
        {with("Circuit1Knobs", "nothing"), lineOf("Circuit1Netlist"), "nothing"},
        {with("Circuit1Knob.tilt", "5.5"), lineOf("Circuit1Knob.tilt"), "is not a valid integer"},
        {with("Circuit1Part.R1", "-3"), lineOf("Circuit1Part.R1"), "is negative"},
        {with("Circuit1Part.R1", "1k"), lineOf("Circuit1Part.R1"), "is not a valid resistor value"},
        {with("Circuit1Part.L1", "1|5|5"), lineOf("Circuit1Part.L1"), ""},
        {good + "Circuit1Part.R9=100\r\n", lineOf("Circuit1Part.L1") + 1,
         "names a part the circuit does not have"},
        {good + "Circuit1Part.Rt=100\r\n", lineOf("Circuit1Part.L1") + 1, "follows its knob"},
        {good + "Circuit1Knob.bass=1\r\n", lineOf("Circuit1Part.L1") + 1,
         "names a knob the circuit does not have"},
    };
    for (const Case& c : cases) {
        try {
            ParseOwnCircuits(c.bytes);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.Line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find("Line " + std::to_string(c.line) + ": "), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // A message may quote the document's text, so control characters must be spelled out
            // in it, as the escape character is by \x1B. The cast keeps bytes of 0x80 and above
            // from counting as negative where char is signed.
            for (const char b : std::string(e.what()))
                EXPECT_GE((unsigned char)b, 0x20) << e.what();
        }
    }
}

TEST(DocumentCircuits, TwoCircuitsMayNotShareACaption)
{
    std::vector<TOwnCircuitDocument> docs = {TiltDocument(), TiltDocument()};
    // Differs from the first caption in case only, which is not enough to tell them apart.
    docs[1].source.caption = "MY TILT";
    try {
        ParseOwnCircuits(DocumentWith(docs));
        ADD_FAILURE() << "accepted";
    } catch (const DocumentError& e) {
        EXPECT_NE(std::string(e.what()).find("is the caption of another circuit"), std::string::npos);
    }
}

// quillmark-calc on a document whose page is one of its imported circuits
// computes that circuit as the document has it.
TEST(DocumentCircuits, CalculatorComputesTheShownCircuit)
{
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quillmark-own-" + std::to_string(::getpid()) + ".qsf");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the calculator opens it. Binary mode leaves the \r\n line ends as written.
    std::ofstream(path, std::ios::binary) << DocumentWith({TiltDocument()});
    auto run = [&](std::vector<std::string> args, std::string& out) {
        args.insert(args.begin(), path.string());
        std::ostringstream o, e;
        const int code = RunCalc(args, o, e);
        out = o.str() + e.str();
        return code;
    };
    // The level column of the CSV, by sweep point.
    auto levels = [](const std::string& csv) {
        std::vector<double> v;
        std::istringstream in(csv);
        std::string line;
        // The first line holds the column names.
        std::getline(in, line);
        while (std::getline(in, line)) {
            const std::string field = line.substr(line.rfind(',') + 1);
            double d = 0;
            // from_chars takes "." as the decimal point whatever the locale.
            std::from_chars(field.data(), field.data() + field.size(), d);
            v.push_back(d);
        }
        return v;
    };
    // The expected design is built without the document reader: the netlist is read directly, then
    // given the positions and part values that TiltDocument stores. L1 keeps the netlist's series
    // resistance of 5, which agrees with "2|5".
    TNetlistOptions options;
    options.knobs = {"spare"};
    const TNetlistCircuit read = ReadNetlist(Tilt, options);
    TDesign design = DefaultDesign(read.circuit);
    // Pos1 and Pos2 of the document are the circuit's first two knobs.
    design.SetKnob("tilt", 70);
    design.SetKnob("spare", 10);
    design.Part("R1")->value = 4700;
    design.Part("L1")->value = 2;

    std::string out;
    ASSERT_EQ(run({}, out), 0) << out;
    std::vector<double> got = levels(out);
    TCurveSet expected = Evaluate(read.circuit, design, StepMedium);
    ASSERT_EQ(got.size(), std::size_t(PointCount));
    // The rows read from the CSV count from 0 and the curve's points from FirstPoint, so the index
    // is shifted.
    for (int p = FirstPoint; p <= LastPoint; ++p)
        EXPECT_NEAR(got[std::size_t(p - FirstPoint)], expected.level[p], 1e-9) << p;

    // By its caption in any case, with a part set by its netlist name.
    ASSERT_EQ(run({"--circuit", "MY TILT", "--set", "C1=1e-8"}, out), 0) << out;
    // The one change made on the command line; the document's knobs and other edited parts must
    // still apply.
    design.Part("C1")->value = 1e-8;
    got = levels(out);
    expected = Evaluate(read.circuit, design, StepMedium);
    for (int p = FirstPoint; p <= LastPoint; p += 7)
        EXPECT_NEAR(got[std::size_t(p - FirstPoint)], expected.level[p], 1e-9) << p;

    // A built-in is still a built-in; a part the circuit lacks is refused.
    ASSERT_EQ(run({"--circuit", "Fender", "--set", "FR1=1000"}, out), 0) << out;
    // Without --circuit the document's page decides, and that circuit has no FR1. The same setting
    // was taken just before, when the built-in was named.
    EXPECT_EQ(run({"--set", "FR1=1000"}, out), 2);
    EXPECT_NE(out.find("unknown component \"FR1\""), std::string::npos) << out;
    std::filesystem::remove(path);
}

TEST(DocumentCircuits, EscapedTextReadsBack)
{
    // The third text has a backslash followed by the letter n as well as real line ends. The two
    // stay apart only because the backslash is escaped itself; otherwise the letters would read
    // back as a line break.
    for (const std::string& text : {std::string(), std::string("\\"), std::string("a\\nb\r\n\\\\\n"),
                                   std::string("\\r\\n\r"), std::string("end\\")})
        EXPECT_EQ(UnescapeDocumentText(EscapeDocumentText(text)), text);
    EXPECT_EQ(EscapeDocumentText("a\r\nb\\"), "a\\r\\nb\\\\");
}

} // namespace
