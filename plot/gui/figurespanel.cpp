#include "plot/gui/figurespanel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "calc/figures.h"

namespace qm {

namespace {

QString Hz(double f)
{
    return QString::fromStdString(FormatEngineering(f, "Hz"));
}
QString Db(double v)
{
    return QString::fromStdString(FormatLevel(v));
}

} // namespace

QStringList KeyFigureLines(const TCurve& curve)
{
    const TKeyFigures k = ComputeKeyFigures(curve);
    QStringList lines;
    lines << QStringLiteral("Maximum: %1 at %2").arg(Db(k.maxLevel), Hz(k.maxFrequency));
    if (k.hasDip)
        lines << QStringLiteral("Deepest dip: %1 at %2, %3 below the peak at %4")
                     .arg(Db(k.dipLevel), Hz(k.dipFrequency), Db(k.dipDepth), Hz(k.dipPeakFrequency));
    else
        lines << QStringLiteral("Deepest dip: none, no dip between two peaks");
    const QString notReached = QStringLiteral("not reached");
    lines << QStringLiteral("-3dB points: low %1, high %2")
                 .arg(k.hasLow3dB ? Hz(k.low3dBFrequency) : notReached,
                      k.hasHigh3dB ? Hz(k.high3dBFrequency) : notReached);
    lines << QStringLiteral("At 100Hz: %1, 1kHz: %2, 10kHz: %3")
                 .arg(Db(k.at100Hz), Db(k.at1kHz), Db(k.at10kHz));
    lines << QStringLiteral("Spread %1 to %2: %3").arg(Hz(BandLow), Hz(BandHigh), Db(k.spread));
    return lines;
}

TFiguresPanel::TFiguresPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    FText = new QLabel(this);
    FText->setObjectName(QStringLiteral("labFigures"));
    FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(FText);
    layout->addStretch(1);
}

void TFiguresPanel::Refresh(const TCurve& curve)
{
    FLines = KeyFigureLines(curve);
    FText->setText(FLines.join(QLatin1Char('\n')));
}

} // namespace qm
