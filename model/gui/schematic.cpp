/*
 * Draws one circuit's schematic as a widget and lays text labels and click areas over it. The
 * drawing is defined in grid units; PlaceChildren derives the scale FUnit and the offset FOrigin
 * from the widget size, and painting, placement and the geometry queries all go through these two.
 * AxisOf turns a pair of terminals into a local frame that painting and ShapeOf share, so click
 * areas and reported rectangles follow the strokes. A double-click on a symbol or on one of its
 * texts ends in the signal componentDoubleClicked. RefreshLabels takes new values from the
 * component list and then lays the page out again, because text widths change.
 */
#include "model/gui/schematic.h"

#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "circuit/core/circuit.h"
#include "circuit/core/drawing.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm {

namespace {

// Text height relative to one grid unit, so labels keep their place in the
// drawing at every size.
constexpr double FontPerUnit = 1.06;
// These sizes and the ones below are in grid units; the painter's transform or GridToWidget turns
// them into pixels.
constexpr double ResistorAmp = 0.42;
constexpr double CoilLength = 2.2;
constexpr double CoilDcrLength = 1.3;
constexpr double CoilDcrAmp = 0.3;
constexpr double SourceRadius = 0.85;
constexpr double DotRadius = 0.17;
constexpr double TerminalRadius = 0.24;
constexpr double ImageMargin = 0.2;

// The component identifier on the texts that belong to a component.
const char* const ComponentProperty = "component";

const QColor Ink(20, 20, 20);
const QColor ValueInk(0, 48, 140);
const QColor Paper(255, 255, 255);

QPointF P(const TGridPt& p)
{
    return {p.x, p.y};
}

// Local frame of a two-terminal part. The body runs from p0 to p1 around the centre, and what is
// left on either side up to a and b is drawn as leads.
struct TAxis {
    QPointF a, b, c, d, n; // terminals, centre, unit direction a->b, normal
    double half;           // half body length
    QPointF p0() const { return c - d * half; }
    QPointF p1() const { return c + d * half; }
};

// Terminals at (0,0) and (6,0) with a body length of 2 give centre (3,0), direction (1,0), normal
// (0,1) and half 1, so the body runs from x = 2 to x = 4.
TAxis AxisOf(const TGridPt& ga, const TGridPt& gb, double bodyLength)
{
    TAxis ax;
    ax.a = P(ga);
    ax.b = P(gb);
    ax.c = (ax.a + ax.b) / 2;
    QPointF v = ax.b - ax.a;
    const double len = std::hypot(v.x(), v.y());
    // Coinciding terminals have no direction; a fixed one avoids a division by zero.
    ax.d = len > 0 ? v / len : QPointF(1, 0);
    ax.n = QPointF(-ax.d.y(), ax.d.x());
    // A body longer than the terminal distance is cut to it, so the leads shrink to nothing
    // instead of running backwards.
    ax.half = std::min(bodyLength, len) / 2;
    return ax;
}

// Zigzag of `peaks` half-waves between two points.
QPolygonF Zigzag(QPointF from, QPointF to, QPointF n, double amp, int peaks)
{
    QPolygonF poly;
    poly << from;
    for (int k = 0; k < peaks; ++k) {
        // Peaks sit in the middle of equal sections: with 6 peaks at 1/12, 3/12 and so on to 11/12
        // of the way, the first on the side opposite to the normal.
        const double t = (k + 0.5) / peaks;
        poly << from + (to - from) * t + n * ((k % 2 == 0) ? -amp : amp);
    }
    poly << to;
    return poly;
}

// Side (+1/-1) of the normal on which the wiper of a pot lies.
double WiperSide(const TSchComponent& c, const TAxis& ax)
{
    // The sign of the dot product with the normal tells the side; a wiper exactly on the axis
    // counts as +1.
    const QPointF w = P(c.wiper) - ax.c;
    return (w.x() * ax.n.x() + w.y() * ax.n.y()) >= 0 ? 1.0 : -1.0;
}

// Where the arrow tip ends: beside the body's centre, at the height of the zigzag peaks and on the
// wiper's side.
QPointF WiperFoot(const TSchComponent& c, const TAxis& ax)
{
    return ax.c + ax.n * (WiperSide(c, ax) * ResistorAmp);
}

// Geometry of one component in grid units, without any painting. The leads feed WireSegments, the
// body SymbolRects, and the target the geometry of the click area.
struct TComponentShape {
    std::vector<QLineF> leads; // straight strokes that count as conductors
    QRectF body;               // drawn symbol, grid units
    QRectF target;             // double-click area: the body and the inner half of each lead
};

TComponentShape ShapeOf(const TSchComponent& c)
{
    TComponentShape s;
    const TAxis ax = AxisOf(c.a, c.b, SymbolBodyLength(c.symbol));
    s.leads.push_back(QLineF(ax.a, ax.p0()));
    s.leads.push_back(QLineF(ax.p1(), ax.b));
    const double hw = SymbolHalfWidth(c.symbol);
    // Two opposite corners span the body of a horizontal or vertical part. A part that runs
    // leftward gives a negative width, which normalized() turns round.
    QRectF body = QRectF(ax.p0() - ax.n * hw, ax.p1() + ax.n * hw).normalized();
    if (c.symbol == TSchSymbol::Pot) {
        const QPointF w = P(c.wiper);
        // The wiper's arrow belongs to the symbol. For a straight wiper this rectangle has no
        // width or no height, yet united() still counts it, as it skips only those lacking both.
        body = body.united(QRectF(w, WiperFoot(c, ax)).normalized());
    }
    s.body = body;
    // However thin the symbol (a capacitor's plates are a third of a unit
    // apart), its target reaches halfway along each lead and is never
    // narrower across than a resistor's.
    const double reach = (std::hypot(ax.b.x() - ax.a.x(), ax.b.y() - ax.a.y()) / 2 + ax.half) / 2;
    // The reach above is the mean of the half terminal distance and the half body: terminals 6
    // apart with a body of 2 give (3 + 1) / 2 = 2, midway between the body's end at 1 and the
    // terminal at 3.
    const double across = std::max(hw, SymbolHalfWidth(TSchSymbol::Resistor));
    s.target = QRectF(ax.c - ax.d * reach - ax.n * across, ax.c + ax.d * reach + ax.n * across)
                   .normalized()
                   .united(body)
                   .adjusted(-ImageMargin, -ImageMargin, ImageMargin, ImageMargin);
    return s;
}

// Expects a painter already scaled to grid units, with the outline pen set and no brush. Uses the
// same axis as ShapeOf; a change to a symbol's extent here must be matched there.
void DrawComponent(QPainter& p, const TSchComponent& c)
{
    const TAxis ax = AxisOf(c.a, c.b, SymbolBodyLength(c.symbol));
    p.drawLine(ax.a, ax.p0());
    p.drawLine(ax.p1(), ax.b);
    switch (c.symbol) {
    case TSchSymbol::Generator:
    case TSchSymbol::Resistor:
        p.drawPolyline(Zigzag(ax.p0(), ax.p1(), ax.n, ResistorAmp, 6));
        break;
    case TSchSymbol::Pot: {
        p.drawPolyline(Zigzag(ax.p0(), ax.p1(), ax.n, ResistorAmp, 6));
        const QPointF w = P(c.wiper);
        const QPointF foot = WiperFoot(c, ax);
        QPointF dir = foot - w;
        const double len = std::hypot(dir.x(), dir.y());
        // A wiper point that coincides with the foot gives the arrow no direction; the zigzag is
        // already drawn, so just the arrow is left out.
        if (len <= 0)
            break;
        dir /= len;
        const QPointF side(-dir.y(), dir.x());
        const double head = 0.5;
        // The line stops at the back of the arrowhead, so its width does not blunt the tip.
        const QPointF base = foot - dir * head;
        p.drawLine(w, base);
        QPolygonF arrow;
        arrow << foot << base + side * 0.22 << base - side * 0.22;
        // The fill is for the arrowhead alone. Without the restore, the circles of the sources
        // drawn later would be filled too.
        p.save();
        p.setBrush(p.pen().color());
        p.drawPolygon(arrow);
        p.restore();
        break;
    }
    case TSchSymbol::Capacitor: {
        // The body is the gap between the plates.
        const double plate = SymbolHalfWidth(TSchSymbol::Capacitor);
        const QPointF q0 = ax.p0();
        const QPointF q1 = ax.p1();
        p.drawLine(q0 - ax.n * plate, q0 + ax.n * plate);
        p.drawLine(q1 - ax.n * plate, q1 + ax.n * plate);
        break;
    }
    case TSchSymbol::Inductor: {
        // Coil of four turns, then its DC resistance in series.
        const QPointF start = ax.p0();
        const QPointF coilEnd = start + ax.d * CoilLength;
        const int turns = 4;
        // Four turns side by side fill the coil length: r = 2.2 / 8 = 0.275, with centres at
        // 0.275, 0.825, 1.375 and 1.925 from the start.
        const double r = CoilLength / (2 * turns);
        QPolygonF coil;
        for (int t = 0; t < turns; ++t) {
            const QPointF centre = start + ax.d * (r * (2 * t + 1));
            for (int k = 0; k <= 12; ++k) {
                // The angle falls from pi to 0, so a turn starts at its near end and finishes
                // where the next begins, which keeps the coil one unbroken line. The bulge lies
                // against the normal and is 1.3 times as high as r.
                const double th = std::numbers::pi * (1.0 - k / 12.0);
                coil << centre + ax.d * (r * std::cos(th)) - ax.n * (r * 1.3 * std::sin(th));
            }
        }
        p.drawPolyline(coil);
        // The straight piece takes what the coil and the zigzag leave of the body: a body of 4
        // would leave 4 - 2.2 - 1.3 = 0.5.
        const QPointF dcrStart = coilEnd + ax.d * (ax.half * 2 - CoilLength - CoilDcrLength);
        p.drawLine(coilEnd, dcrStart);
        p.drawPolyline(Zigzag(dcrStart, ax.p1(), ax.n, CoilDcrAmp, 4));
        break;
    }
    }
}

// A circle with one sine period in it. The wave runs across the axis, one unit long, and swings
// along the axis, so it reads upright in a source whose terminals lie one above the other.
void DrawSource(QPainter& p, const TSchSource& s)
{
    const TAxis ax = AxisOf(s.plus, s.minus, 2 * SourceRadius);
    p.drawLine(ax.a, ax.p0());
    p.drawLine(ax.p1(), ax.b);
    p.drawEllipse(ax.c, SourceRadius, SourceRadius);
    QPolygonF wave;
    for (int k = 0; k <= 24; ++k) {
        const double t = k / 24.0;
        wave << ax.c + ax.n * ((t - 0.5) * 1.0) + ax.d * (0.28 * std::sin(2 * std::numbers::pi * t));
    }
    p.drawPolyline(wave);
}

// Stub and three bars, below the point.
void DrawGround(QPainter& p, const TGridPt& g)
{
    const QPointF at = P(g);
    p.drawLine(at, at + QPointF(0, 0.35));
    // Pairs of depth below the point and half width. GroundRect repeats the widest half width
    // (0.62, doubled to 1.24) and the greatest depth (0.85), so the two must change together.
    const double bars[3][2] = {{0.35, 0.62}, {0.6, 0.4}, {0.85, 0.18}};
    for (const auto& b : bars)
        p.drawLine(at + QPointF(-b[1], b[0]), at + QPointF(b[1], b[0]));
}

QRectF GroundRect(const TGridPt& g)
{
    return QRectF(g.x - 0.62, g.y, 1.24, 0.85);
}

// The circle without its leads, which WireSegments reports.
QRectF SourceRect(const TSchSource& s)
{
    const QPointF c = (P(s.plus) + P(s.minus)) / 2;
    return QRectF(c.x() - SourceRadius, c.y() - SourceRadius, 2 * SourceRadius, 2 * SourceRadius);
}

// The clickable area over a symbol. Only a double-click reaches the page.
class TSymbolImage : public QWidget {
public:
    // The page is parent and owner, so FPage stays valid for the widget's life. The widget paints
    // nothing and has no size of its own until PlaceChildren sets its geometry.
    TSymbolImage(const QString& id, TSchematicPage* page) : QWidget(page), FId(id), FPage(page)
    {
        setObjectName(QStringLiteral("img") + id);
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A mouse event that is not accepted goes on to the parent widget, so single clicks are
    // accepted here and end.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        e->accept();
        if (e->button() == Qt::LeftButton)
            emit FPage->componentDoubleClicked(FId);
    }

private:
    QString FId;
    TSchematicPage* FPage;
};

// A text of the page; with `id`, one of the texts of that component, which
// take a double-click like its symbol.
QLabel* MakeLabel(TSchematicPage* parent, const QString& name, const QString& text, const QColor& ink,
                  const QString& id = QString())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    if (id.isEmpty()) {
        // Clicks pass through to whatever lies beneath, such as the target of a symbol.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        // The property is what TSchematicPage::eventFilter reads to learn which component a label
        // belongs to; the filter installed below brings the label's events there.
        l->setProperty(ComponentProperty, id);
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(parent);
    }
    l->setTextFormat(Qt::PlainText);
    // Without margins the label's size is that of its text, which PlaceChildren relies on when it
    // stacks lines and aligns them to the anchor.
    l->setContentsMargins(0, 0, 0, 0);
    l->setMargin(0);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ink);
    l->setPalette(pal);
    return l;
}

// "R4 / (Bass)" is two texts stacked.
QString StackedText(const char* text)
{
    return QString::fromUtf8(text).split(QStringLiteral(" / ")).join(QLatin1Char('\n'));
}

} // namespace

// Labels stacked from top to bottom and placed as one unit: `side` tells on which side of the
// anchor, a grid point, the stack lies. The labels themselves belong to the page as their parent.
struct TSchematicPage::TBlock {
    std::vector<QLabel*> lines;
    TGridPt anchor;
    TLabelSide side;
};

// The circuit's drawing must be set, as it is used without a check. Components are handled first,
// so FBlocks[i] and FImages[i] both belong to components[i]; markers and free texts follow in
// FBlocks. RefreshLabels and PlaceChildren depend on that order.
TSchematicPage::TSchematicPage(const TCircuit& circuit, QWidget* parent)
    : QWidget(parent), FDef(circuit.drawing)
{
    setObjectName(QString::fromStdString(circuit.tabName));
    for (const TSchComponent& c : FDef->components) {
        const QString id = QString::fromUtf8(c.id);
        // Null when the circuit has no part of that id; the component is still drawn, with "?" as
        // its value.
        const TCircuitPart* def = circuit.FindPartById(c.id);
        TBlock block;
        block.anchor = c.label;
        block.side = c.side;
        if (def && !def->label.empty())
            block.lines.push_back(
                MakeLabel(this, QStringLiteral("txt") + id, StackedText(def->label.c_str()), Ink, id));
        // The value line shows the default until the labels are refreshed from the list.
        const char* unit = def ? UnitOfKind(def->kind) : "";
        // The prefixes "lab" and "dcr" of the object names are how RefreshLabels finds the lines
        // it has to rewrite.
        block.lines.push_back(MakeLabel(
            this, QStringLiteral("lab") + id,
            def ? QString::fromStdString(FloatToEng(def->value, unit)) : QStringLiteral("?"), ValueInk, id));
        if (c.symbol == TSchSymbol::Inductor)
            block.lines.push_back(MakeLabel(
                this, QStringLiteral("dcr") + id,
                def ? QString::fromStdString(FloatToEng(def->dcResistance, "Ω")) : QString(), ValueInk, id));
        FBlocks.push_back(std::move(block));
        FImages.push_back(new TSymbolImage(id, this));
    }
    for (const TSchMarker& m : FDef->markers) {
        const QString text = QString::fromUtf8(m.text);
        FBlocks.push_back({{MakeLabel(this, QStringLiteral("txt") + text, text, Ink)}, m.label, m.side});
    }
    for (const TSchText& t : FDef->texts) {
        const QString text = QString::fromUtf8(t.text);
        FBlocks.push_back({{MakeLabel(this, QStringLiteral("txt") + text, text, Ink)}, t.at, t.side});
    }
    // Texts lie over the symbol targets: where a target's margin reaches a
    // text, the text's own component takes the click.
    for (const TBlock& block : FBlocks)
        for (QLabel* l : block.lines)
            l->raise();
    setMinimumSize(120, 110);
    PlaceChildren();
}

// Sees the events of the labels made with a component id. A left double-click is consumed by
// returning true, so it is not handled a second time; everything else takes its normal course.
bool TSchematicPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QVariant id = watched->property(ComponentProperty);
        if (id.isValid() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            emit componentDoubleClicked(id.toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Defaulted here because destroying FBlocks needs the complete TBlock, which is defined in this
// file.
TSchematicPage::~TSchematicPage() = default;

void TSchematicPage::RefreshLabels(const TSymbolList& list)
{
    // Goes by index: the first blocks are those of the components, in the same order. Blocks of
    // markers and free texts come after them and are not touched.
    for (std::size_t i = 0; i < FDef->components.size(); ++i) {
        const TSchComponent& c = FDef->components[i];
        const QString caption = QString::fromStdString(list.GetCaption(c.id));
        TBlock& block = FBlocks[i];
        for (QLabel* l : block.lines) {
            const QString name = l->objectName();
            if (name.startsWith(QLatin1String("lab")))
                l->setText(caption);
            else if (name.startsWith(QLatin1String("dcr")))
                l->setText(QString::fromStdString(FloatToEng(list.GetValueR(c.id), "Ω")));
        }
        // An identifier that is not in the list gives -1; the tip is then the bare caption,
        // without a type name.
        const int index = list.IndexOf(c.id);
        const TSymbol* symbol = index >= 0 ? list.Objects(index) : nullptr;
        QString tip =
            symbol ? QString::fromStdString(symbol->TypeName()) + QLatin1Char(' ') + caption : caption;
        if (symbol && symbol->Kind() == TSymbolKind::Inductor)
            tip += QStringLiteral(", ") + QString::fromStdString(FloatToEng(symbol->GetValueR(), "Ω"));
        FImages[i]->setToolTip(tip);
        for (QLabel* l : block.lines)
            l->setToolTip(tip);
    }
    // New texts have new widths, so blocks that are centred or end at their anchor must be placed
    // afresh.
    PlaceChildren();
}

QPointF TSchematicPage::MapGrid(const TGridPt& p) const
{
    return FOrigin + QPointF(p.x, p.y) * FUnit;
}

// The size is scaled but not shifted; only the corner takes the origin.
QRectF TSchematicPage::GridToWidget(const QRectF& r) const
{
    return QRectF(FOrigin + r.topLeft() * FUnit, r.size() * FUnit);
}

// Must run after any change of widget size or label text, since painting and the geometry queries
// use the FUnit and FOrigin set here.
void TSchematicPage::PlaceChildren()
{
    const double w = width() > 0 ? width() : 1;
    const double h = height() > 0 ? height() : 1;
    // The tighter direction decides, and the rest becomes equal margins: a drawing of 40 by 20 in
    // a widget of 800 by 600 gets min(20, 30) = 20 pixels per unit and the origin (0, 100). The
    // lower bound keeps the scale positive.
    FUnit = std::max(0.1, std::min(w / FDef->width, h / FDef->height));
    FOrigin = QPointF((w - FUnit * FDef->width) / 2, (h - FUnit * FDef->height) / 2);

    QFont font = this->font();
    font.setFamilies(
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::SansSerif);
    // A unit of 20 pixels gives 21.2, rounded to 21. Below 6 pixels the text stops shrinking with
    // the drawing.
    font.setPixelSize(std::max(6, int(std::lround(FUnit * FontPerUnit))));

    for (TBlock& block : FBlocks) {
        int bw = 0;
        int bh = 0;
        for (QLabel* l : block.lines) {
            // The font must be set before adjustSize, which measures the text with it; the block's
            // width and height are built from these sizes.
            l->setFont(font);
            l->adjustSize();
            bw = std::max(bw, l->width());
            bh += l->height();
        }
        const QPointF at = MapGrid(block.anchor);
        double left = at.x(), top = at.y();
        Qt::Alignment align = Qt::AlignHCenter;
        // Turns the anchor into the block's top left corner. Right and Left centre the block
        // vertically on the anchor, Above and Below horizontally.
        switch (block.side) {
        case TLabelSide::Right:
            top -= bh / 2.0;
            align = Qt::AlignLeft;
            break;
        case TLabelSide::Left:
            left -= bw;
            top -= bh / 2.0;
            align = Qt::AlignRight;
            break;
        case TLabelSide::Above:
            left -= bw / 2.0;
            top -= bh;
            break;
        case TLabelSide::Below:
            left -= bw / 2.0;
            break;
        }
        double y = top;
        for (QLabel* l : block.lines) {
            double x = left;
            if (align == Qt::AlignRight)
                x = left + bw - l->width();
            else if (align == Qt::AlignHCenter)
                x = left + (bw - l->width()) / 2.0;
            l->setAlignment(align | Qt::AlignVCenter);
            l->move(int(std::lround(x)), int(std::lround(y)));
            y += l->height();
        }
    }
    for (std::size_t i = 0; i < FDef->components.size(); ++i) {
        // toAlignedRect rounds outward, so the click area loses nothing to whole pixels.
        FImages[i]->setGeometry(GridToWidget(ShapeOf(FDef->components[i]).target).toAlignedRect());
    }
    update();
}

void TSchematicPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceChildren();
}

void TSchematicPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Filled before the transform is set, because rect() is in widget pixels.
    p.fillRect(rect(), Paper);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(FOrigin);
    p.scale(FUnit, FUnit);
    QPen pen(Ink, std::max(1.0, FUnit * 0.13));
    // The width is already in pixels. Without the cosmetic flag the painter's scale would apply
    // again: at 20 pixels per unit, 2.6 pixels would become 52.
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    for (const TSchWire& wire : FDef->wires) {
        QPolygonF poly;
        for (const TGridPt& pt : wire)
            poly << P(pt);
        p.drawPolyline(poly);
    }
    for (const TSchComponent& c : FDef->components)
        DrawComponent(p, c);
    for (const TSchSource& s : FDef->sources)
        DrawSource(p, s);
    for (const TGridPt& g : FDef->grounds)
        DrawGround(p, g);
    p.setBrush(Ink);
    for (const TGridPt& d : FDef->dots)
        p.drawEllipse(P(d), DotRadius, DotRadius);
    // Terminals come last and are filled with the paper colour, so they cover the wire ends
    // beneath them.
    p.setBrush(Paper);
    for (const TSchMarker& m : FDef->markers)
        p.drawEllipse(P(m.at), TerminalRadius, TerminalRadius);
}

// Straight conductors in widget pixels: wires split at their points, then the leads of components
// and sources. A wire of n points gives n - 1 segments, and an empty one gives none.
std::vector<QLineF> TSchematicPage::WireSegments() const
{
    std::vector<QLineF> out;
    auto add = [&](QPointF a, QPointF b) { out.emplace_back(FOrigin + a * FUnit, FOrigin + b * FUnit); };
    for (const TSchWire& wire : FDef->wires)
        for (std::size_t i = 1; i < wire.size(); ++i)
            add(P(wire[i - 1]), P(wire[i]));
    for (const TSchComponent& c : FDef->components)
        for (const QLineF& l : ShapeOf(c).leads)
            add(l.p1(), l.p2());
    for (const TSchSource& s : FDef->sources) {
        const TAxis ax = AxisOf(s.plus, s.minus, 2 * SourceRadius);
        add(ax.a, ax.p0());
        add(ax.p1(), ax.b);
    }
    return out;
}

// Rectangles in widget pixels of what is drawn apart from wires and texts. Components give their
// body, not the larger click target.
std::vector<QRectF> TSchematicPage::SymbolRects() const
{
    std::vector<QRectF> out;
    for (const TSchComponent& c : FDef->components)
        out.push_back(GridToWidget(ShapeOf(c).body));
    for (const TSchSource& s : FDef->sources)
        out.push_back(GridToWidget(SourceRect(s)));
    for (const TGridPt& g : FDef->grounds)
        out.push_back(GridToWidget(GroundRect(g)));
    for (const TGridPt& d : FDef->dots)
        out.push_back(GridToWidget(QRectF(d.x - DotRadius, d.y - DotRadius, 2 * DotRadius, 2 * DotRadius)));
    for (const TSchMarker& m : FDef->markers)
        out.push_back(GridToWidget(QRectF(m.at.x - TerminalRadius, m.at.y - TerminalRadius,
                                          2 * TerminalRadius, 2 * TerminalRadius)));
    return out;
}

// The labels stay owned by the page; callers must not delete them. Those of components come first,
// then those of markers and free texts.
std::vector<QLabel*> TSchematicPage::TextLabels() const
{
    std::vector<QLabel*> out;
    for (const TBlock& b : FBlocks)
        out.insert(out.end(), b.lines.begin(), b.lines.end());
    return out;
}

} // namespace qm
