/*
 * Checks the schematic pages of the built-in circuits against the circuit data and against what a
 * user can see and click. Wiring is tested by turning a drawing's points into numbered nets,
 * building the expected connections from the circuit's parts, and searching for a one-to-one
 * pairing of node names and nets. The widget tests find parts by object name: a three-letter
 * prefix (img, lab, dcr or txt) followed by the component identifier. initTestCase builds the
 * pages once and the tests share them, so a test that resizes a page puts back 294 by 276 at its
 * end.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "circuit/core/builtins.h"
#include "model/core/symbol.h"
#include "model/gui/schematic.h"
#include "circuit/core/circuit.h"
#include "circuit/core/drawing.h"

using namespace qm;

namespace {

// ---- nets of a drawing --------------------------------------------------------
// Points joined by wires, or lying on a wire (a T-junction), are one net; wires
// that merely cross are not joined.

struct Key {
    // Grid coordinates in thousandths, as whole numbers, so that they order and compare exactly as
    // map keys.
    long long x, y;
    auto operator<=>(const Key&) const = default;
};
Key K(const TGridPt& p)
{
    return {llround(p.x * 1000), llround(p.y * 1000)};
}

// True when p lies on the line from a to b but not at either end. The cross product is zero for
// collinear points, and the dot product must lie strictly between 0 and the squared length. With a
// = (0,0) and b = (4,0), p = (1,0) gives dot 4 against 16 and passes, while p = (4,0) gives 16 and
// fails. A segment of zero length has no interior.
bool OnSegmentInterior(const TGridPt& p, const TGridPt& a, const TGridPt& b)
{
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (std::abs(cross) > 1e-9)
        return false;
    const double dot = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
    const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    return dot > 1e-9 && dot < len2 - 1e-9;
}

// Union-find over the points of a drawing. The constructor does all the joining, so the numbers Of
// returns for the drawing's points stay the same afterwards and can be compared freely.
class Nets {
public:
    explicit Nets(const TSchematicDef& d)
    {
        // Every point that could sit in the middle of a wire is gathered here first; the
        // T-junction pass below needs the full list of points and of segments.
        std::vector<TGridPt> points;
        for (const auto& w : d.wires) {
            // Consecutive points of a polyline form the segments, so a wire of n points gives n -
            // 1 of them and a single point gives none.
            for (std::size_t i = 1; i < w.size(); ++i) {
                segments.push_back({w[i - 1], w[i]});
                Join(w[i - 1], w[i]);
            }
            points.insert(points.end(), w.begin(), w.end());
        }
        for (const auto& c : d.components) {
            points.push_back(c.a);
            points.push_back(c.b);
            // The wiper position means something only for a pot; reading it for other symbols
            // could join unrelated nets.
            if (c.symbol == TSchSymbol::Pot)
                points.push_back(c.wiper);
        }
        for (const auto& s : d.sources) {
            points.push_back(s.plus);
            points.push_back(s.minus);
        }
        points.insert(points.end(), d.grounds.begin(), d.grounds.end());
        // Ground symbols are one common node.
        for (const auto& g : d.grounds)
            Join(g, d.grounds.front());
        for (const auto& m : d.markers)
            points.push_back(m.at);
        // Joining p to s.first is enough, because both ends of a segment were joined when it was
        // added. Two wires that cross with no listed point at the crossing find nothing here and
        // stay separate.
        for (const auto& p : points)
            for (const auto& s : segments)
                if (OnSegmentInterior(p, s.first, s.second))
                    Join(p, s.first);
    }
    // A point that is not in the drawing gets a new net of its own rather than an error, which is
    // why this is not const.
    int Of(const TGridPt& p) { return Find(Id(p)); }

    // Kept public because the junction-dot check counts the wire ends again from these.
    std::vector<std::pair<TGridPt, TGridPt>> segments;

private:
    // A new point gets the next free index and becomes its own parent, so ids and parent grow in
    // step.
    int Id(const TGridPt& p)
    {
        auto [it, added] = ids.try_emplace(K(p), int(parent.size()));
        if (added)
            parent.push_back(it->second);
        return it->second;
    }
    // Returns the root of i and points the visited entries straight at it, which keeps later
    // lookups short.
    int Find(int i) { return parent[i] == i ? i : parent[i] = Find(parent[i]); }
    // Id may grow the vector. The right side of an assignment is evaluated first, and Id(a) runs
    // before the subscript, so the reference on the left is taken after any reallocation.
    void Join(const TGridPt& a, const TGridPt& b) { parent[Find(Id(a))] = Find(Id(b)); }
    std::map<Key, int> ids;
    std::vector<int> parent;
};

// Expected connection of one component: two nodes, or for a pot end, wiper, end.
// A wiper written "*" must be tied to one of the pot's ends (variable resistor).
struct Conn {
    std::string id;
    // The first and last entries are the two ends. A size of 3 is what marks a pot, with the wiper
    // in the middle.
    std::vector<std::string> nodes;
};

// Binds node names to drawn nets one to one; terminals of two-terminal parts
// and the two ends of a pot may come in either order.
class Matcher {
public:
    // Succeeds if the two are already paired with each other, or if both are still free. With "A"
    // bound to net 3, Bind("A", 3) is true, while Bind("A", 4) and Bind("B", 3) are false. Only a
    // new pair goes on the trail, so Undo leaves older ones alone.
    bool Bind(const std::string& name, int net)
    {
        auto a = byName.find(name);
        auto b = byNet.find(net);
        if (a != byName.end() || b != byNet.end())
            return a != byName.end() && b != byNet.end() && a->second == net && b->second == name;
        byName[name] = net;
        byNet[net] = name;
        trail.push_back(name);
        return true;
    }
    // Takes back the newest bindings until the trail is mark entries long. The byNet entry must go
    // first, as its key is read from byName.
    void Undo(std::size_t mark)
    {
        while (trail.size() > mark) {
            byNet.erase(byName[trail.back()]);
            byName.erase(trail.back());
            trail.pop_back();
        }
    }
    std::map<std::string, int> byName;
    std::map<int, std::string> byNet;
    // Names in the order they were bound; its length serves as the mark for Undo.
    std::vector<std::string> trail;
};

// The nets found at the drawn terminals; wiper stays -1 for a part with two terminals.
struct DrawnConn {
    int a, b, wiper = -1;
};

// Backtracking search over the parts from index i on. want[i] and drawn[i] must be the same
// component, so only its orientation is open. On success the bindings stay in m for the caller to
// read; on failure m is as it was on entry.
bool Solve(Matcher& m, const std::vector<Conn>& want, const std::vector<DrawnConn>& drawn, std::size_t i)
{
    if (i == want.size())
        return true;
    const Conn& c = want[i];
    const DrawnConn& d = drawn[i];
    const bool pot = c.nodes.size() == 3;
    const std::string& end1 = c.nodes.front();
    const std::string& end2 = c.nodes.back();
    for (int flip = 0; flip < 2; ++flip) {
        // Taken before each attempt, since a failed one may already have bound one end.
        const std::size_t mark = m.trail.size();
        bool ok = m.Bind(end1, flip ? d.b : d.a) && m.Bind(end2, flip ? d.a : d.b);
        if (ok && pot) {
            // A wiper tied to an end needs no name of its own; it only has to share a net with one
            // of the two ends, whichever way round the pot is drawn.
            if (c.nodes[1] == "*")
                ok = d.wiper == d.a || d.wiper == d.b;
            else
                ok = m.Bind(c.nodes[1], d.wiper);
        }
        // If a later part cannot be placed, control comes back here and this part is tried the
        // other way round, so an early wrong choice is not final.
        if (ok && Solve(m, want, drawn, i + 1))
            return true;
        m.Undo(mark);
    }
    return false;
}

// The core's netlist as the drawing shows it: parts that are no catalogue
// component (the Vox link) are plain wires there, so their nodes are one.
std::vector<Conn> ExpectedConns(int page)
{
    const TCircuit& circuit = Library().At(page);
    // Maps the b node of a fixed part to its a node, merging the two.
    std::map<std::string, std::string> alias;
    for (const TCircuitPart& p : circuit.parts)
        if (p.fixed)
            alias[p.b] = p.a;
    // Follows the aliases to the last name, as links may be chained: with C to B and B to A, "C"
    // becomes "A". It ends only if the fixed parts form no loop.
    auto name = [&](const std::string& n) {
        std::string s = n;
        while (alias.count(s))
            s = alias[s];
        return s;
    };
    std::vector<Conn> conns;
    for (const TCircuitPart& p : circuit.parts) {
        if (p.fixed)
            continue;
        const std::string id = circuit.IdOf(p);
        // A wiper on the same node as p.a is written "*". One on p.b keeps its name, and Bind then
        // requires the drawn wiper to be on that end's net.
        if (!p.wiper.empty())
            conns.push_back({id, {name(p.a), name(p.wiper) == name(p.a) ? "*" : name(p.wiper), name(p.b)}});
        else
            conns.push_back({id, {name(p.a), name(p.b)}});
    }
    return conns;
}

// ---- geometry -----------------------------------------------------------------

bool SegmentHits(const QLineF& line, const QRectF& r)
{
    // Probes 65 evenly spaced points, both ends included; a line of 320 pixels is tested every 5
    // pixels.
    for (int i = 0; i <= 64; ++i)
        if (r.contains(line.pointAt(i / 64.0)))
            return true;
    return false;
}

// Object name and text together, for failure messages.
QString Name(QLabel* l)
{
    return l->objectName() + QStringLiteral(" \"") + l->text() + QLatin1Char('"');
}

} // namespace

// Qt Test runs initTestCase first and then the other private slots; a slot ending in _data
// supplies the rows for the test of the same name.
class TestSchematic : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyComponentHasOneLabelAndImageOnItsOwnPage();
    void fixedTextsOfTheCatalogueAreShown();
    void drawingsConnectExactlyTheCircuit_data();
    void drawingsConnectExactlyTheCircuit();
    void labelsStayClearOfEachOtherAndTheDrawing_data();
    void labelsStayClearOfEachOtherAndTheDrawing();
    void labelsAndImagesFollowTheScale();
    void refreshShowsCaptionsAndTooltips();
    void onlyDoubleClickReportsTheComponent();
    void targetsCoverBodyLeadsAndTexts_data();
    void targetsCoverBodyLeadsAndTexts();

private:
    // The built-ins and their pages, in page order.
    std::vector<std::reference_wrapper<const TCircuit>> FCircuits;
    std::vector<std::unique_ptr<TSchematicPage>> FPages;
    // Relies on FPages having the library's order, so that a library index is also a page index.
    TSchematicPage& PageOf(std::string_view key) const
    {
        return *FPages[std::size_t(Library().IndexOf(key))];
    }
};

namespace {

// The built-in part a document identifier names, nullptr for none.
const TCircuitPart* BuiltinPart(const std::string& id)
{
    const TCircuitPart* part = Library().FindPartById(id).part;
    // Fixed parts count as none because the drawings show them as plain wires, with nothing to
    // label or open.
    return part && !part->fixed ? part : nullptr;
}

} // namespace

void TestSchematic::initTestCase()
{
    // SymbolList is shared, so the catalogue is built only if nothing has filled it yet.
    if (SymbolList.Count() == 0)
        BuildCatalogue(SymbolList);
    FCircuits = BuiltInCircuits();
    // The tests use one index for the library, FCircuits and FPages, so the counts must agree.
    QCOMPARE(int(FCircuits.size()), Library().Count());
    for (const TCircuit& c : FCircuits) {
        FPages.push_back(std::make_unique<TSchematicPage>(c));
        FPages.back()->resize(294, 276);
        FPages.back()->show();
        FPages.back()->RefreshLabels(SymbolList);
    }
}

void TestSchematic::everyComponentHasOneLabelAndImageOnItsOwnPage()
{
    int total = 0;
    for (std::size_t page = 0; page < FCircuits.size(); ++page) {
        const TCircuit& circuit = FCircuits[page];
        std::set<QString> own;
        for (const TCircuitPart* c : circuit.UserParts())
            own.insert(QString::fromStdString(circuit.IdOf(*c)));
        total += int(own.size());
        for (std::size_t other = 0; other < FPages.size(); ++other) {
            std::set<QString> labs, imgs;
            for (QLabel* l : FPages[other]->findChildren<QLabel*>())
                if (l->objectName().startsWith(QLatin1String("lab"))) {
                    // insert reports false for a name already in the set, so a second label for
                    // the same component fails here.
                    QVERIFY2(labs.insert(l->objectName().mid(3)).second, qPrintable(l->objectName()));
                }
            for (QWidget* w : FPages[other]->findChildren<QWidget*>())
                if (w->objectName().startsWith(QLatin1String("img"))) {
                    QVERIFY2(imgs.insert(w->objectName().mid(3)).second, qPrintable(w->objectName()));
                }
            // On its own page the sets must match exactly, which catches missing and surplus
            // widgets alike; on other pages none of the circuit's identifiers may appear.
            if (other == page) {
                QCOMPARE(labs, own);
                QCOMPARE(imgs, own);
            } else {
                for (const QString& id : own) {
                    QVERIFY2(!labs.count(id), qPrintable(id));
                    QVERIFY2(!imgs.count(id), qPrintable(id));
                }
            }
        }
    }
    // The number of user parts over all the built-in circuits; adding or removing one means
    // changing this figure.
    QCOMPARE(total, 79);
}

void TestSchematic::fixedTextsOfTheCatalogueAreShown()
{
    for (std::size_t page = 0; page < FCircuits.size(); ++page) {
        const TCircuit& circuit = FCircuits[page];
        QStringList shown;
        for (QLabel* l : FPages[page]->TextLabels())
            shown << l->text();
        const QString all = shown.join(QLatin1Char('\n'));
        for (const TCircuitPart* c : circuit.UserParts()) {
            const QString id = QString::fromStdString(circuit.IdOf(*c));
            QLabel* text = FPages[page]->findChild<QLabel*>(QStringLiteral("txt") + id);
            QVERIFY2(text, qPrintable(id));
            // Two texts stacked are written with a slash between them.
            QCOMPARE(text->text().split(QLatin1Char('\n')).join(QStringLiteral(" / ")),
                     QString::fromStdString(c->label));
        }
        // The list must hold an entry equal to the whole text, unlike the IN and OUT checks below,
        // which accept a match anywhere in the joined text.
        for (const std::string& extra : circuit.extraTexts)
            QVERIFY2(shown.contains(QString::fromStdString(extra)), extra.c_str());
        QVERIFY(all.contains(QStringLiteral("IN")));
        QVERIFY(all.contains(QStringLiteral("OUT")));
    }
    QVERIFY(PageOf("e-series").findChild<QLabel*>(QStringLiteral("txtTreble")));
    QVERIFY(PageOf("e-series").findChild<QLabel*>(QStringLiteral("txtBass")));
}

void TestSchematic::drawingsConnectExactlyTheCircuit_data()
{
    QTest::addColumn<int>("index");
    for (const TCircuit& c : BuiltInCircuits())
        QTest::newRow(c.caption.c_str()) << Library().IndexOf(c.key);
}

void TestSchematic::drawingsConnectExactlyTheCircuit()
{
    QFETCH(int, index);
    const std::vector<Conn> conns = ExpectedConns(index);
    const TSchematicDef& d = *Library().At(index).drawing;
    Nets nets(d);

    // Same components, each drawn once, with the symbol of its kind.
    QCOMPARE(d.components.size(), conns.size());
    // Filled in the order of conns, because Solve pairs the two lists by index.
    std::vector<DrawnConn> drawn;
    for (const Conn& c : conns) {
        const TSchComponent* found = nullptr;
        for (const auto& dc : d.components)
            if (dc.id == c.id) {
                QVERIFY2(!found, c.id.c_str());
                found = &dc;
            }
        QVERIFY2(found, c.id.c_str());
        const TCircuitPart* def = BuiltinPart(c.id);
        QVERIFY(def);
        // Indexed by the part's kind, so the entries must follow the order of that enum, and a new
        // kind needs an entry here.
        const TSchSymbol expected[] = {TSchSymbol::Generator, TSchSymbol::Resistor, TSchSymbol::Pot,
                                       TSchSymbol::Capacitor, TSchSymbol::Inductor};
        QCOMPARE(int(found->symbol), int(expected[int(def->kind)]));
        QCOMPARE(found->symbol == TSchSymbol::Pot, c.nodes.size() == 3);
        drawn.push_back({nets.Of(found->a), nets.Of(found->b),
                         found->symbol == TSchSymbol::Pot ? nets.Of(found->wiper) : -1});
    }

    Matcher m;
    QVERIFY(d.sources.size() == 1);
    // The source and ground are bound before the search, as fixed starting points. They lie below
    // every mark Solve takes, so no Undo removes them.
    QVERIFY(m.Bind(NodeSource, nets.Of(d.sources[0].plus)));
    QVERIFY(m.Bind(NodeGround, nets.Of(d.sources[0].minus)));
    for (const TGridPt& g : d.grounds)
        QCOMPARE(nets.Of(g), m.byName[NodeGround]);
    QVERIFY2(Solve(m, conns, drawn, 0), "the wiring differs from the circuit");

    // Read after Solve, because the comparison needs the nets it has bound to the node names.
    std::map<std::string, int> markers;
    for (const auto& mk : d.markers)
        markers[mk.text] = nets.Of(mk.at);
    QCOMPARE(markers.size(), std::size_t(2));
    QCOMPARE(markers["IN"], m.byName[NodeIn]);
    QCOMPARE(markers["OUT"], m.byName[NodeOut]);

    // Junction dots exactly where three or more conductors meet.
    std::map<Key, int> degree;
    std::map<Key, TGridPt> where;
    // Counts conductor ends at a point. A bend in a wire gets 2 and needs no dot; three wire ends
    // at one point get 3 and do.
    auto touch = [&](const TGridPt& p, int n) {
        degree[K(p)] += n;
        where[K(p)] = p;
    };
    for (const auto& s : nets.segments) {
        touch(s.first, 1);
        touch(s.second, 1);
    }
    for (const auto& c : d.components) {
        touch(c.a, 1);
        touch(c.b, 1);
        if (c.symbol == TSchSymbol::Pot)
            touch(c.wiper, 1);
    }
    for (const auto& s : d.sources) {
        touch(s.plus, 1);
        touch(s.minus, 1);
    }
    for (const auto& g : d.grounds)
        touch(g, 1);
    // A wire passing through a point leaves it in two directions, so it adds 2: a stub ending on
    // it makes 1 + 2 = 3, a junction. Crossings without an end there have no entry in degree.
    for (auto& [key, n] : degree)
        for (const auto& s : nets.segments)
            if (OnSegmentInterior(where[key], s.first, s.second))
                n += 2;
    std::set<Key> dots, terminals;
    for (const auto& p : d.dots)
        dots.insert(K(p));
    for (const auto& mk : d.markers)
        terminals.insert(K(mk.at));
    for (const auto& [key, n] : degree) {
        // A point that carries a marker must have no dot, however many conductors meet there.
        const bool junction = n >= 3 && !terminals.count(key);
        QVERIFY2(junction == bool(dots.count(key)),
                 qPrintable(QStringLiteral("junction at %1,%2").arg(where[key].x).arg(where[key].y)));
    }
    // The loop above visits only points where something ends, so a stray dot elsewhere has to be
    // caught separately.
    for (const Key& k : dots)
        QVERIFY(degree.count(k));
}

void TestSchematic::labelsStayClearOfEachOtherAndTheDrawing_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << QSize(294, 276);
    QTest::newRow("tab page of the window") << QSize(290, 270);
    // Wider in proportion than the design size, about 1.53 times the width but only 1.05 times the
    // height, so a layout that fits just one proportion shows up.
    QTest::newRow("wide") << QSize(450, 290);
    QTest::newRow("double") << QSize(588, 552);
    QTest::newRow("large") << QSize(1000, 900);
}

void TestSchematic::labelsStayClearOfEachOtherAndTheDrawing()
{
    QFETCH(QSize, size);
    for (auto& page : FPages) {
        page->resize(size);
        const std::vector<QLabel*> labels = page->TextLabels();
        const std::vector<QLineF> wires = page->WireSegments();
        const std::vector<QRectF> symbols = page->SymbolRects();
        QVERIFY(!wires.empty());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // Compared directly with the page's rectangle, wires and symbols, so label geometry
            // must be in page coordinates.
            const QRect r = labels[i]->geometry();
            QVERIFY2(page->rect().contains(r), qPrintable(Name(labels[i])));
            // The text must not be cut off at the sides; of a label with several lines, the first
            // is measured.
            QVERIFY2(labels[i]->fontMetrics().horizontalAdvance(
                         labels[i]->text().split(QLatin1Char('\n')).first()) <= r.width(),
                     qPrintable(Name(labels[i])));
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                QVERIFY2(!r.intersects(labels[j]->geometry()),
                         qPrintable(Name(labels[i]) + QStringLiteral(" / ") + Name(labels[j])));
            for (const QLineF& w : wires)
                QVERIFY2(!SegmentHits(w, QRectF(r)), qPrintable(Name(labels[i])));
            for (const QRectF& s : symbols)
                QVERIFY2(!s.intersects(QRectF(r)), qPrintable(Name(labels[i])));
        }
        // Nothing lies on top of a symbol's click area.
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->objectName().startsWith(QLatin1String("img")))
                QCOMPARE(page->childAt(w->geometry().center()), w);
    }
    for (auto& page : FPages)
        page->resize(294, 276);
}

void TestSchematic::labelsAndImagesFollowTheScale()
{
    TSchematicPage& page = PageOf("hiwatt");
    // Collects the centres of the page's child widgets by object name, so the two sizes can be
    // compared widget by widget.
    auto centres = [&] {
        std::map<QString, QPointF> out;
        for (QWidget* w : page.findChildren<QWidget*>())
            out[w->objectName()] = QRectF(w->geometry()).center();
        return out;
    };
    // 300 by 280 and 900 by 840 differ by exactly 3 in both directions. The tolerances allow for
    // whole-pixel geometry: a centre at x = 50 must move to between 144 and 156.
    page.resize(300, 280);
    const auto small = centres();
    const QRect imgSmall = page.findChild<QWidget*>(QStringLiteral("imgHR3"))->geometry();
    page.resize(900, 840);
    const auto large = centres();
    const QRect imgLarge = page.findChild<QWidget*>(QStringLiteral("imgHR3"))->geometry();
    QCOMPARE(small.size(), large.size());
    for (const auto& [name, p] : small) {
        const QPointF q = large.at(name);
        QVERIFY2(
            std::abs(q.x() - 3 * p.x()) <= 6 && std::abs(q.y() - 3 * p.y()) <= 6,
            qPrintable(name + QStringLiteral(" %1,%2 -> %3,%4").arg(p.x()).arg(p.y()).arg(q.x()).arg(q.y())));
    }
    QVERIFY(std::abs(imgLarge.width() - 3 * imgSmall.width()) <= 4);
    QVERIFY(std::abs(imgLarge.height() - 3 * imgSmall.height()) <= 4);
    // Text grows with the drawing.
    QVERIFY(page.findChild<QLabel*>(QStringLiteral("labHR3"))->font().pixelSize() >= 27);
    page.resize(294, 276);
}

void TestSchematic::refreshShowsCaptionsAndTooltips()
{
    SymbolList.SetInfo("FR1", "220000");
    SymbolList.SetInfo("SL2", "15|450");
    SymbolList.SetInfo("VC3", "1E-10");
    for (auto& page : FPages)
        page->RefreshLabels(SymbolList);
    // Other values go in before the checks. The labels must still show what the last refresh
    // wrote, such as 220kΩ for 220000, and follow the list only at the next RefreshLabels.
    SymbolList.SetInfo("FR1", "100000");
    SymbolList.SetInfo("SL2", "20|600");
    SymbolList.SetInfo("VC3", "4.7E-11");

    TSchematicPage& fender = PageOf("fender");
    QCOMPARE(fender.findChild<QLabel*>(QStringLiteral("labFR1"))->text(), QStringLiteral("220kΩ"));
    QCOMPARE(fender.findChild<QWidget*>(QStringLiteral("imgFR1"))->toolTip(),
             QStringLiteral("Resistor 220kΩ"));
    QCOMPARE(fender.findChild<QWidget*>(QStringLiteral("imgFR2"))->toolTip(),
             QStringLiteral("Potentiometer 250kΩ"));
    QCOMPARE(PageOf("vox").findChild<QLabel*>(QStringLiteral("labVC3"))->text(), QStringLiteral("100pF"));
    TSchematicPage& bench = PageOf("bench");
    // One entry feeds two labels: of "15|450", the first number appears in the lab label and the
    // second in the dcr label.
    QCOMPARE(bench.findChild<QLabel*>(QStringLiteral("labSL2"))->text(), QStringLiteral("15H"));
    QCOMPARE(bench.findChild<QLabel*>(QStringLiteral("dcrSL2"))->text(), QStringLiteral("450Ω"));
    QVERIFY(bench.findChild<QWidget*>(QStringLiteral("imgSL2"))
                ->toolTip()
                .startsWith(QStringLiteral("Inductor 15H")));

    // Every label shows what the list says, on every page.
    for (auto& page : FPages)
        page->RefreshLabels(SymbolList);
    for (std::size_t i = 0; i < FCircuits.size(); ++i)
        for (const TCircuitPart* c : FCircuits[i].get().UserParts()) {
            const std::string id = FCircuits[i].get().IdOf(*c);
            QCOMPARE(
                FPages[i]->findChild<QLabel*>(QStringLiteral("lab") + QString::fromStdString(id))->text(),
                QString::fromStdString(SymbolList.GetCaption(id)));
        }
}

void TestSchematic::onlyDoubleClickReportsTheComponent()
{
    for (auto& page : FPages) {
        QSignalSpy spy(page.get(), &TSchematicPage::componentDoubleClicked);
        for (QWidget* img : page->findChildren<QWidget*>()) {
            if (!img->objectName().startsWith(QLatin1String("img")))
                continue;
            const QPoint mid = img->rect().center();
            // The single click comes first, while the spy is empty, so a signal from it cannot be
            // mistaken for one from the double-click.
            QTest::mouseClick(img, Qt::LeftButton, {}, mid);
            QCOMPARE(spy.count(), 0);
            QTest::mouseDClick(img, Qt::LeftButton, {}, mid);
            QCOMPARE(spy.count(), 1);
            // takeFirst also empties the spy, which the zero count for the next widget depends on.
            QCOMPARE(spy.takeFirst().at(0).toString(), img->objectName().mid(3));
        }
        // A component's texts open it too, on a double-click only; the fixed
        // texts and the bare page open nothing.
        for (QLabel* l : page->TextLabels()) {
            const QString name = l->objectName();
            QString owner;
            // A text has an owner only if the rest of its name is a built-in part, as "labFR1"
            // gives "FR1"; otherwise owner stays empty and the double-click must report nothing.
            for (const char* prefix : {"lab", "dcr", "txt"})
                if (name.startsWith(QLatin1String(prefix)) && BuiltinPart(name.mid(3).toStdString()))
                    owner = name.mid(3);
            const QPoint mid = l->rect().center();
            QTest::mouseClick(l, Qt::LeftButton, {}, mid);
            QCOMPARE(spy.count(), 0);
            QTest::mouseDClick(l, Qt::LeftButton, {}, mid);
            if (owner.isEmpty()) {
                QVERIFY2(spy.isEmpty(), qPrintable(Name(l)));
            } else {
                QVERIFY2(spy.count() == 1, qPrintable(Name(l)));
                QCOMPARE(spy.takeFirst().at(0).toString(), owner);
            }
        }
        QTest::mouseDClick(page.get(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(spy.count(), 0);
    }
}

void TestSchematic::targetsCoverBodyLeadsAndTexts_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << QSize(294, 276);
    QTest::newRow("large") << QSize(900, 840);
}

// What the user double-clicks for a component (its body, the middle of each
// lead, its designator and value) opens that component and no other.
void TestSchematic::targetsCoverBodyLeadsAndTexts()
{
    QFETCH(QSize, size);
    for (std::size_t i = 0; i < FPages.size(); ++i) {
        const std::unique_ptr<TSchematicPage>& page = FPages[i];
        page->resize(size);
        QSignalSpy spy(page.get(), &TSchematicPage::componentDoubleClicked);
        // Double-clicks at a page position and returns the reported identifier, or an empty
        // string. QTest sends the event straight to the widget it is given, so childAt first picks
        // the one on top there, and the point is mapped into its coordinates.
        auto opens = [&](QPointF at) {
            const QPoint p = at.toPoint();
            QWidget* child = page->childAt(p);
            QTest::mouseDClick(child ? child : page.get(), Qt::LeftButton, {},
                               child ? child->mapFrom(page.get(), p) : p);
            return spy.isEmpty() ? QString() : spy.takeFirst().at(0).toString();
        };
        const TSchematicDef& d = *FCircuits[i].get().drawing;
        for (const TSchComponent& c : d.components) {
            const QString id = QString::fromUtf8(c.id);
            const QPointF a = page->MapGrid(c.a), b = page->MapGrid(c.b);
            const QPointF centre = (a + b) / 2;
            // Unit vector from a to b in pixels; the two terminals must not coincide, or this
            // divides by zero.
            const QPointF axis = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
            // Half the body length in pixels. With terminals at 0 and 100 and half = 20, the body
            // runs from 30 to 70 and the lead middles are at 15 and 85.
            const double half = SymbolBodyLength(c.symbol) / 2 * page->Unit();
            const QPointF bodyA = centre - axis * half, bodyB = centre + axis * half;
            const struct {
                const char* what;
                QPointF at;
            } points[] = {{"body", centre}, {"lead a", (a + bodyA) / 2}, {"lead b", (b + bodyB) / 2}};
            for (const auto& pt : points)
                QVERIFY2(opens(pt.at) == id, qPrintable(id + QLatin1Char(' ') + QLatin1String(pt.what)));
            // Across the axis too, a target a user can hit: at least a resistor's width.
            const QPointF side(-axis.y(), axis.x());
            // The factor 0.9 keeps the probe just inside the edge, clear of rounding to whole
            // pixels.
            const double across = SymbolHalfWidth(TSchSymbol::Resistor) * page->Unit() * 0.9;
            QVERIFY2(opens(centre + side * across) == id && opens(centre - side * across) == id, c.id);
            // A component need not have all three texts; those that findChild does not find are
            // skipped.
            for (const char* prefix : {"txt", "lab", "dcr"})
                if (QLabel* l = page->findChild<QLabel*>(QLatin1String(prefix) + id))
                    QVERIFY2(opens(QRectF(l->geometry()).center()) == id, qPrintable(Name(l)));
        }
    }
    for (auto& page : FPages)
        page->resize(294, 276);
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestSchematic)
#include "test_schematic.moc"
