// Plot > View > Group delay: computed when the view needs it, kept by
// snapshots, an axis that holds every trace, the readout in ms and the CSV
// column; the other views and the printed page as they were.

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <memory>

#include "calc/curvestore.h"
#include "calc/evaluate.h"
#include "calc/groupdelay.h"
#include "calc/tolerance.h"
#include "model/core/notation.h"
#include "plot/gui/plotexport.h"
#include "plot/gui/plotscale.h"
#include "plot/gui/plotter.h"
#include "plot/gui/printpage.h"
#include "plot/gui/viewwindow.h"
#include "testsupport.h"

using namespace qm;

class TestGroupDelayView : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> w;

private slots:
    void init()
    {
        SetNumberFormat({'.', ','});
        w = test::freshMainWindow();
    }
    void cleanup()
    {
        w.reset();
        PlotView = TPlotView::Level;
    }

    void axisStepsOfOneTwoFive()
    {
        struct TCase {
            double lo, hi;
            double bottom, top, step;
        };
        const TCase cases[] = {
            {0.01, 0.47, 0, 0.5, 0.1},   // zero is always on the axis
            {-0.3, 2.1, -0.5, 2.5, 0.5}, // a negative delay below the zero line
            {3, 18.02, 0, 20, 5},        {-4e-3, -1e-3, -4e-3, 0, 5e-4},
            {0, 0, 0, 1, 0.2}, // nothing to scale by
            {NAN, NAN, 0, 1, 0.2},
        };
        for (const TCase& c : cases) {
            const TDelayAxis a = DelayAxis(c.lo, c.hi);
            QVERIFY2(std::fabs(a.bottom - c.bottom) < 1e-12 && std::fabs(a.top - c.top) < 1e-12 &&
                         std::fabs(a.step - c.step) < 1e-12,
                     qPrintable(QStringLiteral("%1..%2 gave %3..%4 by %5")
                                    .arg(c.lo)
                                    .arg(c.hi)
                                    .arg(a.bottom)
                                    .arg(a.top)
                                    .arg(a.step)));
            QVERIFY((a.top - a.bottom) / a.step <= 8 + 1e-9);
            QCOMPARE(DelayAxisStep(a.top, a.bottom), a.step);
        }
        QCOMPARE(QString::fromStdString(FormatMilliseconds(0.4, 0.1)), QStringLiteral("0.4ms"));
        QCOMPARE(QString::fromStdString(FormatMilliseconds(-1e-17, 0.05)), QStringLiteral("0.00ms"));
        QCOMPARE(QString::fromStdString(FormatMilliseconds(20, 5)), QStringLiteral("20ms"));
        QCOMPARE(QString::fromStdString(FormatMilliseconds(-0.02, 0.02, false)), QStringLiteral("-0.02"));
        QCOMPARE(QString::fromStdString(FormatDelay(0.12345)), QStringLiteral("0.123ms"));
        QCOMPARE(QString::fromStdString(FormatDelay(-12.345)), QStringLiteral("-12.3ms"));
        QCOMPARE(QString::fromStdString(FormatDelay(0)), QStringLiteral("0ms"));
        SetNumberFormat({',', '.'});
        QCOMPARE(QString::fromStdString(FormatDelay(1.5)), QStringLiteral("1,50ms"));
        SetNumberFormat({'.', ','});
    }

    void theViewShowsEveryTracesDelay()
    {
        w->resize(1200, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* plot = w->Child<TPlotter>("FPlotter");
        w->Child<QAction>("High1")->trigger();
        // Level view: the live trace's delay is not computed yet.
        QVERIFY(PlotView == TPlotView::Level);
        w->Child<QAction>("actPlotSnapshot")->trigger();
        w->Child<QSlider>("tbTreble")->setValue(100);
        w->Child<QAction>("actViewGroupDelay")->trigger();
        QVERIFY(PlotView == TPlotView::GroupDelay);
        QVERIFY(w->Child<QAction>("actViewGroupDelay")->isChecked());
        QVERIFY(!w->Child<QAction>("actViewLevel")->isChecked());

        const TCurveSet live = Evaluate(w->ActiveCircuit(), w->LiveDesign(), StepHigh, evAll);
        QCOMPARE(std::memcmp(CurveStore.FGroupDelay[0].v, live.groupDelay.v, sizeof live.groupDelay.v), 0);
        const TCurveSet snap = Evaluate(w->ActiveCircuit(), CurveStore.FDesign[1], StepHigh, evAll);
        QCOMPARE(std::memcmp(CurveStore.FGroupDelay[1].v, snap.groupDelay.v, sizeof snap.groupDelay.v), 0);
        QVERIFY(std::memcmp(live.groupDelay.v, snap.groupDelay.v, sizeof snap.groupDelay.v) != 0);

        const QImage shown = plot->Grab();
        double hi = 0, lo = 0;
        for (const TCurve* c : {&live.groupDelay, &snap.groupDelay})
            for (const double v : c->v) {
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
        QVERIFY(plot->AxisTop() >= hi && plot->AxisBottom() <= lo);
        QVERIFY(plot->AxisTop() - plot->AxisBottom() <=
                8 * DelayAxisStep(plot->AxisTop(), plot->AxisBottom()));
        // The live trace is drawn at its delay: its colour at the point's column and row.
        const int n = 384 - FirstPoint;
        const int x = plot->XPos()[n], y = plot->YOf(live.groupDelay.v[n]);
        const QColor liveColour = shown.pixelColor(x, y);
        QVERIFY2(
            liveColour.green() > 200 && liveColour.red() < 100,
            qPrintable(liveColour.name() +
                       QString(" at %1,%2 of %3x%4").arg(x).arg(y).arg(shown.width()).arg(shown.height())));

        // The readout: each trace's delay at the cursor in ms.
        plot->SetCursorPoint(384);
        const QStringList lines = plot->ReadoutLines();
        const QString want =
            plot->TraceName(0) + QLatin1Char(' ') + QString::fromStdString(FormatDelay(live.groupDelay[384]));
        QVERIFY2(lines.contains(want),
                 qPrintable(lines.join(QLatin1Char('|')) + QStringLiteral(" lacks ") + want));

        // CSV: a group delay column per trace in this view only.
        const QList<QByteArray> header = PlotCsv(*plot).split('\n').first().split(',');
        QCOMPARE(header.size(), 2 + 2 * 4);
        QVERIFY(header[5].endsWith(" group_delay_ms"));
        QVERIFY(header[9].endsWith(" group_delay_ms"));
        const QList<QByteArray> at1k = PlotCsv(*plot).split('\n')[384 - FirstPoint + 1].split(',');
        QCOMPARE(at1k[5].toDouble(), live.groupDelay[384]);
        w->Child<QAction>("actViewLevel")->trigger();
        QCOMPARE(PlotCsv(*plot).split('\n').first().split(',').size(), 2 + 2 * 3);
    }

    // The y labels read milliseconds at every zoom: several labels a part of a
    // millisecond apart, in order, the unit on the top one, each at its line.
    void zoomedLabelsKeepTheirMilliseconds()
    {
        w->resize(1200, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->Child<QAction>("actViewGroupDelay")->trigger();
        auto* plot = w->Child<TPlotter>("FPlotter");
        for (const double to : {1.0, 0.5, 0.05}) {
            TViewWindow window;
            window.SetY(0, to);
            plot->SetWindow(window);
            plot->Grab();
            QStringList texts;
            std::vector<double> values;
            for (const TPlotter::TAxisLabel& l : plot->AxisLabels())
                if (!l.frequency) {
                    texts << l.text;
                    QString number = l.text;
                    number.remove(QStringLiteral("ms"));
                    bool ok = false;
                    values.push_back(number.toDouble(&ok));
                    QVERIFY2(ok, qPrintable(l.text));
                    // Each label stands at the row of its own value.
                    QVERIFY2(std::abs(l.rect.center().y() - plot->YOf(values.back())) <= 1,
                             qPrintable(l.text));
                }
            QVERIFY2(texts.size() >= 3, qPrintable(texts.join(QLatin1Char('|'))));
            const auto top = std::max_element(values.begin(), values.end()) - values.begin();
            for (int i = 0; i < texts.size(); ++i)
                QVERIFY2(texts[i].endsWith(QStringLiteral("ms")) == (i == top),
                         qPrintable(texts.join(QLatin1Char('|'))));
            QVERIFY(std::is_sorted(values.begin(), values.end(), std::greater<double>()) ||
                    std::is_sorted(values.begin(), values.end()));
        }
    }

    // The band's runs give no delay: in this view it shades nothing, moves no
    // axis and reads nothing at the cursor, whatever its dB values are.
    void theToleranceBandStaysOut()
    {
        w->Child<QAction>("actViewGroupDelay")->trigger();
        auto* plot = w->Child<TPlotter>("FPlotter");
        TToleranceBand band;
        band.what = evAll;
        for (TCurve* c : {&band.p5, &band.p50, &band.p95, &band.phase.p5, &band.phase.p50, &band.phase.p95})
            for (double& v : c->v)
                v = -40;
        plot->Grab();
        const double top = plot->AxisTop(), bottom = plot->AxisBottom();
        plot->SetBand(band);
        QVERIFY(plot->Band().Shown());
        QVERIFY(plot->Band().Has(TPlotView::Level));
        QVERIFY(!plot->Band().Has(TPlotView::GroupDelay));
        plot->Grab();
        QCOMPARE(plot->AxisTop(), top);
        QCOMPARE(plot->AxisBottom(), bottom);
        plot->SetCursorPoint(384);
        for (const QString& line : plot->ReadoutLines())
            QVERIFY2(!line.contains(QStringLiteral("95 %")), qPrintable(line));
    }

    void printingStaysTheLevelPlot()
    {
        auto printed = [&] {
            QImage page(800, 1000, QImage::Format_RGB32);
            page.fill(Qt::white);
            QPainter p(&page);
            RenderPrintPage(p, page.width(), page.height(), w->ActiveCircuit(), SymbolList);
            return page;
        };
        w->Child<QAction>("actPlotSnapshot")->trigger();
        const QImage level = printed();
        w->Child<QAction>("actViewGroupDelay")->trigger();
        QCOMPARE(printed(), level);
    }
};

QTEST_MAIN(TestGroupDelayView)
#include "test_groupdelayview.moc"
