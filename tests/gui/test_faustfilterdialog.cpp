#include <QtTest>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>

#include <functional>

#include "app/gui/filterdialog.h"
#include "app/gui/mainwindow.h"
#include "calc/curvestore.h"
#include "calc/sweep.h"
#include "doc/core/export_filter.h"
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

constexpr int FaustIndex = 3;

// Sets the dialog as `change` says and presses Save, as a user can only while it is enabled.
ScriptedPrompter::Answer Settings(std::function<void(TdlgDigitalFilter&)> change)
{
    return [change](QDialog& dlg) {
        auto* d = qobject_cast<TdlgDigitalFilter*>(&dlg);
        if (!d)
            return int(QDialog::Rejected);
        change(*d);
        return d->Buttons->button(QDialogButtonBox::Ok)->isEnabled() ? int(QDialog::Accepted)
                                                                     : int(QDialog::Rejected);
    };
}

// Notes the name the file dialog offers and its filter, then cancels or takes `path`.
ScriptedPrompter::Answer Offered(QString* name, QString* filter, const QString& path = QString())
{
    return [=](QDialog& dlg) {
        auto* fd = qobject_cast<QFileDialog*>(&dlg);
        if (!fd)
            return int(QDialog::Rejected);
        *name = fd->selectedFiles().value(0);
        *filter = fd->nameFilters().join(QLatin1Char(';'));
        if (path.isEmpty())
            return int(QDialog::Rejected);
        fd->selectFile(path);
        return int(QDialog::Accepted);
    };
}

} // namespace

class TestFaustFilterDialog : public QObject {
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

    // The format list offers Faust; a bare name gets .dsp and the file is the core's.
    void faustIsSavedAsTheCoreWritesIt()
    {
        QString name, filter;
        prompter.push(Settings([](TdlgDigitalFilter& d) {
            QCOMPARE(d.cbFormat->itemText(FaustIndex), QStringLiteral("Faust"));
            d.cbFormat->setCurrentIndex(FaustIndex);
            d.cbRate->setCurrentText(QStringLiteral("96000"));
            QCOMPARE(d.Format(), TFilterFormat::Faust);
        }));
        prompter.push(ChooseFile(tmp->filePath(QStringLiteral("stack"))));
        w->Child<QAction>("actFileExportFilter")->trigger();
        QVERIFY(prompter.allUsed());
        const std::string want =
            ExportDigitalFilter(TFilterFormat::Faust, false, w->ActiveCircuit(), w->LiveDesign(), 96000, 0);
        QCOMPARE(Read(tmp->filePath(QStringLiteral("stack.dsp"))), QByteArray::fromStdString(want));
        QVERIFY(want.find("process = fi.tf2(") != std::string::npos);
    }

    // Faust with the knob grid: the reason stands under the preview, which still
    // shows the filter, and Save waits until either choice changes.
    void aKnobGridInFaustIsRefusedWithItsReason()
    {
        TdlgDigitalFilter d(w.get(), w->ActiveCircuit(), w->LiveDesign(),
                            std::vector<double>(Curves[0].v, Curves[0].v + PointCount));
        auto save = [&] { return d.Buttons->button(QDialogButtonBox::Ok)->isEnabled(); };
        d.cbFormat->setCurrentIndex(FaustIndex);
        QVERIFY(save());
        d.rbGrid->setChecked(true);
        QVERIFY(!save());
        QCOMPARE(
            d.labProblem->text(),
            QStringLiteral(
                "A knob-grid table cannot be written as Faust; export the current knob setting instead"));
        QVERIFY(!d.Preview->Digital().empty());
        d.cbFormat->setCurrentIndex(0); // the C header has a grid
        QVERIFY(save());
        QVERIFY(d.labProblem->text().isEmpty());
        d.cbFormat->setCurrentIndex(FaustIndex);
        QVERIFY(!save());
        d.rbCurrent->setChecked(true);
        QVERIFY(save());
        // A bad rate is still the first thing named.
        d.rbGrid->setChecked(true);
        d.cbRate->setCurrentText(QStringLiteral("7999"));
        QVERIFY(d.labProblem->text().contains(QStringLiteral("7999")));
        QVERIFY(d.Preview->Digital().empty());
    }

    // The file dialog offers the name last saved to, with the extension of the
    // format now chosen; cancelling keeps the earlier name, a fresh start forgets it.
    void theLastFileNameIsOfferedAgain()
    {
        const QString first = tmp->filePath(QStringLiteral("plexi.h"));
        QString name, filter;
        prompter.push(Settings([](TdlgDigitalFilter&) {}));
        prompter.push(Offered(&name, &filter, first));
        w->Child<QAction>("actFileExportFilter")->trigger();
        QVERIFY(QFile::exists(first));

        const struct {
            int format;
            QString offered, filter;
        } rows[] = {
            {0, first, QStringLiteral("C header (*.h)")},
            {FaustIndex, tmp->filePath(QStringLiteral("plexi.dsp")), QStringLiteral("Faust files (*.dsp)")},
            {1, tmp->filePath(QStringLiteral("plexi.json")), QStringLiteral("JSON files (*.json)")},
            {2, tmp->filePath(QStringLiteral("plexi.csv")), QStringLiteral("CSV files (*.csv)")},
        };
        for (const auto& row : rows) {
            prompter.push(
                Settings([f = row.format](TdlgDigitalFilter& d) { d.cbFormat->setCurrentIndex(f); }));
            prompter.push(Offered(&name, &filter)); // cancelled: nothing new kept
            w->Child<QAction>("actFileExportFilter")->trigger();
            QCOMPARE(name, row.offered);
            QCOMPARE(filter, row.filter);
        }

        // A name of another kind keeps its own extension; the format's is added to it.
        const QString odd = tmp->filePath(QStringLiteral("marshall.v2"));
        prompter.push(Settings([](TdlgDigitalFilter& d) { d.cbFormat->setCurrentIndex(FaustIndex); }));
        prompter.push(Offered(&name, &filter, odd));
        w->Child<QAction>("actFileExportFilter")->trigger();
        prompter.push(Settings([](TdlgDigitalFilter& d) { d.cbFormat->setCurrentIndex(0); }));
        prompter.push(Offered(&name, &filter));
        w->Child<QAction>("actFileExportFilter")->trigger();
        QVERIFY2(name.startsWith(tmp->filePath(QStringLiteral("marshall.v2"))), qPrintable(name));

        w = test::freshMainWindow();
        prompter.push(Settings([](TdlgDigitalFilter&) {}));
        prompter.push(Offered(&name, &filter));
        w->Child<QAction>("actFileExportFilter")->trigger();
        QVERIFY2(!name.contains(QStringLiteral("marshall")), qPrintable(name));
        QVERIFY(prompter.allUsed());
    }

private:
    ScriptedPrompter prompter;
    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<QTemporaryDir> tmp;
};

QTEST_MAIN(TestFaustFilterDialog)
#include "test_faustfilterdialog.moc"
