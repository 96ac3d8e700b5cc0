#pragma once

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSlider>

#include <memory>

#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "plot/gui/plotter.h"

namespace qm::bench {

// The real window as the program starts it, at 1280 x 800, shown and settled.
inline std::unique_ptr<TfrmMain> ShownWindow()
{
    ResetProgramState();
    auto w = std::make_unique<TfrmMain>();
    w->resize(1280, 800);
    w->show();
    QCoreApplication::processEvents();
    return w;
}

// 23 snapshots of the Bass at 0..88, the colours cycling: the store full, as
// a user comparing settings fills it.
inline void TakeBassSnapshots(TfrmMain& w)
{
    w.Child<QAction>("actPlotCycleColour")->trigger();
    for (int n = 0; n < 23; ++n) {
        w.Child<QSlider>("tbBass")->setValue(n * 4);
        w.Child<QAction>("actPlotSnapshot")->trigger();
    }
    QCoreApplication::processEvents();
}

// The loop of a knob-move benchmark: each iteration moves `bar` between 30
// and 70 and repaints the plot, as a user's drag would; a move that did not
// redraw the live trace makes the figure worthless.
inline void MoveKnobEachIteration(benchmark::State& state, QSlider* bar, TPlotter* plot)
{
    const auto counts = plot->DrawCounts();
    int position = 30;
    for (auto _ : state) {
        position = position == 30 ? 70 : 30;
        bar->setValue(position);
        plot->repaint();
        QCoreApplication::processEvents();
    }
    if (plot->DrawCounts().live - counts.live < int(state.iterations()))
        state.SkipWithError("a move did not repaint the live trace");
}

// The loop of a hover benchmark: each iteration moves the pointer three
// pixels along `plot`, back to the left near the end, and paints what the
// move asked for.
inline void HoverEachIteration(benchmark::State& state, TPlotter* plot)
{
    int x = 60;
    for (auto _ : state) {
        x = x >= plot->width() - 60 ? 60 : x + 3;
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 300), QPointF(x, 300), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
}

} // namespace qm::bench
