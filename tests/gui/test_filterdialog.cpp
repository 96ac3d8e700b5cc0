#include <QtTest>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "doc/core/export_filter.h"
#include "app/gui/filterdialog.h"
#include "app/gui/mainwindow.h"
#include "calc/iir.h"
#include "calc/sweep.h"
#include "calc/transfer.h"
#include "circuit/core/spiceread.h"
#include "doc/core/export_live.h"
#include "circuit/core/builtins.h"
#include "testsupport.h"

using namespace qm;
using test::ChooseFile;
using test::ScriptedPrompter;

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool SaveEnabled(TdlgDigitalFilter& d)
{
    return d.Buttons->button(QDialogButtonBox::Ok)->isEnabled();
}

} // namespace

// The built-in with the knobs at `pos` (bass, mid, treble) and the list's values.
TDesign Design(const TCircuit& circuit, const int pos[3], const TSymbolList& list, const TLoad& load = {})
{
    return DesignFromList(circuit, {{"Bass", pos[0]}, {"Mid", pos[1]}, {"Treble", pos[2]}}, list, load);
}

class TestFilterDialog : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        w = test::freshMainWindow();
        w->show();
        tmp = std::make_unique<QTemporaryDir>();
        w->Child<QSlider>("tbBass")->setValue(70);
        w->Child<QSlider>("tbTreble")->setValue(20);
    }
    void cleanup()
    {
        QVERIFY2(prompter.unexpected.isEmpty(), qPrintable(prompter.unexpected));
        w.reset();
    }

    void commandSitsInTheExportMenu()
    {
        auto* action = w->findChild<QAction*>(QStringLiteral("actFileExportFilter"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("&Digital filter..."));
        auto* menu = w->findChild<QMenu*>(QStringLiteral("FileExport1"));
        QVERIFY(menu);
        QVERIFY(menu->actions().contains(action));
    }

    // Bad settings are named and block Save; good ones preview the digital
    // response, which lies on the analog one at the warped frequency.
    void settingsAreCheckedAndPreviewed()
    {
        const int pos[3] = {w->Child<QSlider>("tbBass")->value(), w->Child<QSlider>("tbMid")->value(),
                            w->Child<QSlider>("tbTreble")->value()};
        const TCircuit& circuit = w->ActiveCircuit();
        std::vector<double> live(Curves[0].v, Curves[0].v + PointCount);
        TdlgDigitalFilter d(w.get(), circuit, Design(circuit, pos, SymbolList, w->State().FLoad), live);
        QVERIFY(SaveEnabled(d));
        QCOMPARE(d.Preview->TopHz(), 24000.0);

        const struct {
            const char *rate, *prewarp, *problem;
        } bad[] = {
            {"7999", "", "outside"},
            {"48000", "24000", "Nyquist"},
            {"fast", "", "not a number"},
            {"48000", "-3", "not a positive frequency"},
        };
        for (const auto& b : bad) {
            d.cbRate->setCurrentText(QString::fromLatin1(b.rate));
            d.edPrewarp->setText(QString::fromLatin1(b.prewarp));
            QVERIFY2(!SaveEnabled(d), b.rate);
            QVERIFY2(d.labProblem->text().contains(QString::fromLatin1(b.problem)),
                     qPrintable(d.labProblem->text()));
        }

        d.cbRate->setCurrentText(QStringLiteral("96000"));
        d.edPrewarp->setText(QString());
        QVERIFY(SaveEnabled(d));
        QVERIFY(d.labProblem->text().isEmpty());
        QCOMPARE(d.Preview->TopHz(), 48000.0);
        const TTransfer h = ExtractTransfer(TNetwork(circuit, Design(circuit, pos, SymbolList)));
        QVERIFY(!d.Preview->Digital().empty());
        QVERIFY(d.Preview->Digital().back().hz > 47000);
        for (const TFilterPreview::TPoint& p : d.Preview->Digital()) {
            const double fa = AnalogFrequency(p.hz, 96000, 0);
            const double want = LevelDb(TransferAt(h, {0, 2 * std::numbers::pi * fa}));
            QVERIFY2(std::fabs(p.db - want) < 1e-6, qPrintable(QString::number(p.hz)));
        }
        // The analog curve is the live one, up to Nyquist (here the whole sweep).
        QCOMPARE(d.Preview->Analog().size(), std::size_t(PointCount));
        QCOMPARE(d.Preview->Analog()[200].db, Curves[0][FirstPoint + 200]);
        d.cbRate->setCurrentText(QStringLiteral("44100"));
        QVERIFY(d.Preview->Analog().back().hz <= 22050);
    }

    // With the next stage's capacitance the network has more poles than zeros,
    // and the digital curve falls into a null at Nyquist. The axis follows the
    // curves where they matter, not the fall, which leaves through the bottom.
    void previewAxisLeavesOutTheNullAtNyquist()
    {
        TLoad load;
        load.c = 1e-9;
        const int pos[3] = {50, 50, 50};
        const TCircuit& bigMuff = Library().Get("big-muff");
        const TTransfer h = ExtractTransfer(TNetwork(bigMuff, Design(bigMuff, pos, SymbolList, load)));
        std::vector<double> live;
        for (int a = FirstPoint; a <= LastPoint; ++a)
            live.push_back(LevelDb(TransferAt(h, {0, 2 * std::numbers::pi * PointFrequency(a)})));
        TdlgDigitalFilter d(w.get(), bigMuff, Design(bigMuff, pos, SymbolList, load), live);
        QVERIFY(SaveEnabled(d));
        double lowestAnalog = 0, lowestDigital = 0;
        for (const TFilterPreview::TPoint& p : d.Preview->Analog())
            lowestAnalog = std::min(lowestAnalog, p.db);
        for (const TFilterPreview::TPoint& p : d.Preview->Digital())
            lowestDigital = std::min(lowestDigital, p.db);
        const auto [bottom, top] = d.Preview->LevelAxis();
        QVERIFY2(bottom <= lowestAnalog && bottom >= lowestAnalog - 20,
                 qPrintable(QStringLiteral("axis from %1, analog down to %2").arg(bottom).arg(lowestAnalog)));
        QVERIFY(top >= 0 && top <= 10);
        QVERIFY2(lowestDigital < bottom - 20,
                 qPrintable(QString::number(lowestDigital))); // the null is there
    }

    // A network whose transfer function cannot be found opens the dialog with
    // the reason in place of a preview, instead of failing to open it.
    void aNetworkWithoutATransferFunctionIsNamed()
    {
        TSymbolList list;
        BuildCatalogue(list);
        // 0 ohm parts short the source to ground.
        for (const char* id : {"SG", "SR4", "SR5"})
            list.SetInfo(id, "0");
        const int pos[3] = {100, 100, 0};
        const std::vector<double> live(Curves[0].v, Curves[0].v + PointCount);
        const TCircuit& bench = Library().Get("bench");
        TdlgDigitalFilter d(w.get(), bench, Design(bench, pos, list), live);
        QVERIFY(!SaveEnabled(d));
        QVERIFY(d.Preview->Digital().empty());
        QVERIFY2(d.labProblem->text().startsWith(QStringLiteral("The transfer function cannot be found")),
                 qPrintable(d.labProblem->text()));
        d.cbRate->setCurrentText(QStringLiteral("96000"));
        QVERIFY(!SaveEnabled(d));
    }

    // Rate, prewarp, format and scope stay as the last accepted export left
    // them, also when its file dialog was cancelled; a cancelled dialog keeps
    // nothing, and a fresh start begins at 48000 Hz without prewarp.
    void settingsAreRememberedForTheRun()
    {
        struct Seen {
            QString rate, prewarp;
            int format = -1;
            bool grid = false;
        };
        auto look = [](Seen& seen, int answer, std::function<void(TdlgDigitalFilter&)> change = {}) {
            return [&seen, answer, change](QDialog& dlg) {
                auto* d = qobject_cast<TdlgDigitalFilter*>(&dlg);
                if (!d)
                    return int(QDialog::Rejected);
                seen = {d->cbRate->currentText(), d->edPrewarp->text(), d->cbFormat->currentIndex(),
                        d->rbGrid->isChecked()};
                if (change)
                    change(*d);
                return answer;
            };
        };
        auto* action = w->findChild<QAction*>(QStringLiteral("actFileExportFilter"));
        Seen first, second, third, fresh;
        prompter.push(look(first, QDialog::Accepted, [](TdlgDigitalFilter& d) {
            d.cbRate->setCurrentText(QStringLiteral("88200"));
            d.edPrewarp->setText(QStringLiteral("1000"));
            d.cbFormat->setCurrentIndex(1);
            d.rbGrid->setChecked(true);
        }));
        prompter.push([](QDialog&) { return int(QDialog::Rejected); }); // the file dialog
        action->trigger();
        prompter.push(look(second, QDialog::Rejected, [](TdlgDigitalFilter& d) {
            d.cbRate->setCurrentText(QStringLiteral("96000"));
            d.edPrewarp->clear();
        }));
        action->trigger();
        prompter.push(look(third, QDialog::Rejected));
        action->trigger();
        QVERIFY(prompter.allUsed());
        QCOMPARE(first.rate, QStringLiteral("48000"));
        QCOMPARE(first.prewarp, QString());
        for (const Seen* s : {&second, &third}) {
            QCOMPARE(s->rate, QStringLiteral("88200"));
            QCOMPARE(s->prewarp, QStringLiteral("1000"));
            QCOMPARE(s->format, 1);
            QVERIFY(s->grid);
        }

        w = test::freshMainWindow();
        prompter.push(look(fresh, QDialog::Rejected));
        w->findChild<QAction*>(QStringLiteral("actFileExportFilter"))->trigger();
        QCOMPARE(fresh.rate, QStringLiteral("48000"));
        QCOMPARE(fresh.prewarp, QString());
        QCOMPARE(fresh.format, 0);
        QVERIFY(!fresh.grid);
    }

    void savesTheChosenFormatThroughTheFileWriter()
    {
        const QString path = tmp->filePath(QStringLiteral("stack.json"));
        prompter.push([](QDialog& dlg) {
            auto* d = qobject_cast<TdlgDigitalFilter*>(&dlg);
            if (!d)
                return int(QDialog::Rejected);
            d->cbRate->setCurrentText(QStringLiteral("88200"));
            d->edPrewarp->setText(QStringLiteral("1000"));
            d->cbFormat->setCurrentIndex(1); // JSON
            d->rbGrid->setChecked(true);
            return int(QDialog::Accepted);
        });
        prompter.push(ChooseFile(path));
        w->findChild<QAction*>(QStringLiteral("actFileExportFilter"))->trigger();
        QVERIFY(prompter.allUsed());
        const std::string want =
            ExportDigitalFilter(TFilterFormat::Json, true, w->ActiveCircuit(), w->LiveDesign(), 88200, 1000);
        QCOMPARE(Read(path), QByteArray::fromStdString(want));
    }

    // The setting has a filter, a corner of its knob grid has none: the export
    // names the position in the way a failed write is named, and writes nothing.
    void aKnobGridThatCannotBeMadeIsReportedAndWritesNothing()
    {
        w->Child<QTabWidget>("PageControl1")->setCurrentIndex(Library().IndexOf("bench"));
        // No entry takes such a value any more; the list is given it directly.
        SymbolList.AddCapacitor("SC1", 1e300);
        const QString path = tmp->filePath(QStringLiteral("bench.h"));
        QString error;
        prompter.push([](QDialog& dlg) {
            auto* d = qobject_cast<TdlgDigitalFilter*>(&dlg);
            if (!d || !SaveEnabled(*d))
                return int(QDialog::Rejected);
            d->rbGrid->setChecked(true);
            return int(QDialog::Accepted);
        });
        prompter.push(ChooseFile(path));
        prompter.push([&error](QDialog& d) {
            if (auto* box = qobject_cast<QMessageBox*>(&d))
                error = box->text();
            return int(QDialog::Accepted);
        });
        w->findChild<QAction*>(QStringLiteral("actFileExportFilter"))->trigger();
        QVERIFY(prompter.allUsed());
        QVERIFY2(
            error.startsWith(QStringLiteral("Cannot export ")) &&
                error.contains(QStringLiteral(": knob-grid position bass 0, mid 0, treble 0: the transfer "
                                              "function cannot be found")),
            qPrintable(error));
        QVERIFY(!QFileInfo::exists(path));
    }

    // The live-knob header takes the rate at run time and has no grid or
    // prewarp; its preview is the program's response, on the curve to 16 kHz.
    void liveHeaderIsPreviewedAndSaved()
    {
        const QString path = tmp->filePath(QStringLiteral("live.h"));
        const TTransfer h = ExtractTransfer(w->ActiveCircuit(), w->LiveDesign());
        bool checked = false;
        prompter.push([&](QDialog& dlg) {
            auto* d = qobject_cast<TdlgDigitalFilter*>(&dlg);
            if (!d)
                return int(QDialog::Rejected);
            d->cbRate->setCurrentText(QStringLiteral("44100"));
            d->cbFormat->setCurrentIndex(4);
            if (!SaveEnabled(*d) || d->edPrewarp->isEnabled() || d->rbGrid->isEnabled())
                return int(QDialog::Rejected);
            int onCurve = 0;
            for (const TFilterPreview::TPoint& p : d->Preview->Digital())
                if (p.hz <= 16000) {
                    if (std::fabs(p.db - LevelDb(TransferAt(h, AtFrequency(p.hz)))) > 0.1)
                        return int(QDialog::Rejected);
                    ++onCurve;
                }
            checked = onCurve > 100 && d->Preview->Digital().back().hz > 22000;
            return int(QDialog::Accepted);
        });
        prompter.push(ChooseFile(path));
        w->findChild<QAction*>(QStringLiteral("actFileExportFilter"))->trigger();
        QVERIFY(prompter.allUsed());
        QVERIFY(checked);
        QCOMPARE(Read(path),
                 QByteArray::fromStdString(ExportLiveHeader(w->ActiveCircuit(), w->LiveDesign())));

        // A circuit no live header can follow is named, and Save waits; the other
        // formats are not held up by it.
        const TCircuit nine = ReadNetlist(test::NineKnobs()).circuit;
        TdlgDigitalFilter d(w.get(), nine, DefaultDesign(nine), std::vector<double>(PointCount, 0.0));
        d.cbFormat->setCurrentIndex(4);
        QVERIFY(!SaveEnabled(d));
        QCOMPARE(d.labProblem->text(), QStringLiteral("The circuit has 9 knobs; a plug-in takes at most 8"));
        d.cbFormat->setCurrentIndex(0);
        QVERIFY(SaveEnabled(d));
    }

    void failedWriteShowsItsErrorAndKeepsTheEarlierFile()
    {
        const QString path = tmp->filePath(QStringLiteral("stack.h"));
        const QByteArray earlier("/* an earlier header */\n");
        QVERIFY(test::writeFile(path, earlier));
        QString error;
        prompter.push([](QDialog&) { return int(QDialog::Accepted); }); // C header, 48 kHz
        prompter.push(ChooseFile(path));
        prompter.push([&error](QDialog& d) {
            if (auto* box = qobject_cast<QMessageBox*>(&d))
                error = box->text();
            return int(QDialog::Accepted);
        });
        {
            test::FileSizeLimit limit(200);
            QVERIFY(limit.active());
            w->findChild<QAction*>(QStringLiteral("actFileExportFilter"))->trigger();
        }
        QVERIFY(prompter.allUsed());
        QVERIFY2(error.startsWith(QStringLiteral("Cannot export ")), qPrintable(error));
        QCOMPARE(Read(path), earlier);

        // Cancelling the settings writes nothing and asks nothing more.
        prompter.push([](QDialog&) { return int(QDialog::Rejected); });
        w->findChild<QAction*>(QStringLiteral("actFileExportFilter"))->trigger();
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{QStringLiteral("stack.h")});
    }

private:
    ScriptedPrompter prompter;
    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<QTemporaryDir> tmp;
};

QTEST_MAIN(TestFilterDialog)
#include "test_filterdialog.moc"
