// The one writer of files: whole or not at all, and never over what is not a
// plain writable file.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cerrno>

#include "ui/gui/filewriter.h"
#include "testsupport.h"

using qm::test::FileSizeLimit;
using qm::ui::TStagedFile;
using qm::ui::writeFileAtomically;

namespace {

// A file that cannot be opened reads as empty, the same as an empty one. The callers below compare
// with non-empty bytes, so a missing file fails them too.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// stat() follows links, so a link gives its target's mode. The mask 07777 drops the file type and
// leaves the permission bits; on failure the result is mode_t(-1), which no masked mode can equal.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

} // namespace

class TestFileWriter : public QObject {
    Q_OBJECT

private slots:
    void replacesAWholeFile();
    void refusesWhatItMustNotReplace();
    void fullDiskKeepsTheOldFile();
    void stagedFileReplacesOnlyWhenCommitted();
};

void TestFileWriter::replacesAWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    QVERIFY(QFile(path).open(QIODevice::WriteOnly)); // an empty file to replace
    // 5 + 100000 + 4 bytes: a line end that text mode could alter, a long run, and a NUL in the
    // tail. The length 4 is needed, as a QByteArray made from the literal alone would stop before
    // the NUL.
    const QByteArray bytes = QByteArray("a,b\r\n") + QByteArray(100000, 'x') + QByteArray("\0end", 4);
    QCOMPARE(writeFileAtomically(path, bytes), QString());
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(writeFileAtomically(path, QByteArray()), QString());
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.csv")});
}

void TestFileWriter::refusesWhatItMustNotReplace()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.csv");
    // Opening a pipe to write waits for a reader, so a writer that opened its target before
    // looking at its type would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString locked = dir.filePath("locked.csv");
    {
        QFile f(locked);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old") == 3);
    }
    // Replacing by rename needs write permission on the folder, not on the file, so the read-only
    // mode alone would not stop it; the writer has to look at the mode itself.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    QVERIFY(QDir(dir.path()).mkdir("folder.csv"));

    struct Case {
        QString path, why;
    };
    const Case cases[] = {
        {fifo, QStringLiteral("not a regular file")},
        {locked, QStringLiteral("the file is read-only")},
        {dir.filePath("folder.csv"), QStringLiteral("it is a folder")},
        {dir.filePath("missing/out.csv"), qt_error_string(ENOENT)},
    };
    for (const Case& c : cases) {
        const QString why = writeFileAtomically(c.path, "new");
        QVERIFY2(why.contains(c.why, Qt::CaseInsensitive), qPrintable(c.path + QStringLiteral(": ") + why));
        // A writer that opens its own file gets the same refusal, before it writes anything.
        const TStagedFile staged(c.path);
        QVERIFY2(staged.error().contains(c.why, Qt::CaseInsensitive),
                 qPrintable(c.path + QStringLiteral(": ") + staged.error()));
        QVERIFY(staged.path().isEmpty());
    }
    QFileInfo pipe(fifo);
    QVERIFY(!pipe.isFile() && pipe.exists()); // still the pipe
    QCOMPARE(readAll(locked), QByteArray("old"));
    QVERIFY(QFileInfo(dir.filePath("folder.csv")).isDir());
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestFileWriter::fullDiskKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plot.svg");
    QCOMPARE(writeFileAtomically(path, "old"), QString());
    // 20000 bytes are too many for both limits: with 0 the first byte is refused, with 5000 the
    // write can fail after a part went through, so a partial file must be cleared away too.
    for (const rlim_t room : {rlim_t(0), rlim_t(5000)}) {
        QString why;
        {
            FileSizeLimit limit(room);
            QVERIFY(limit.active());
            why = writeFileAtomically(path, QByteArray(20000, 'n'));
        }
        QCOMPARE(why, qt_error_string(EFBIG));
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plot.svg")});
    }
}

void TestFileWriter::stagedFileReplacesOnlyWhenCommitted()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("print.pdf");
    // Temporary files are commonly made with mode 0600, so the mode an ordinary new file gets
    // under the current umask is measured here and compared after the commit. The file is removed
    // again so that the first case meets a missing target.
    QVERIFY(QFile(path).open(QIODevice::WriteOnly)); // any new file, for its mode
    const mode_t fresh = modeOf(path);
    QVERIFY(QFile::remove(path));
    auto fill = [](const QString& file, const QByteArray& bytes) {
        QFile f(file); // opened by name, as a print engine does
        // The bytes may still sit in the buffer here; f closes on return and flushes them, before
        // the caller commits.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };

    // A new target: the file beside has its suffix and a new file's mode.
    {
        TStagedFile staged(path);
        QCOMPARE(staged.error(), QString());
        QVERIFY(staged.path() != path);
        // The same folder means the same file system, where a rename can replace the target in one
        // step.
        QCOMPARE(QFileInfo(staged.path()).absolutePath(), QFileInfo(path).absolutePath());
        QCOMPARE(QFileInfo(staged.path()).suffix(), QStringLiteral("pdf"));
        QVERIFY(fill(staged.path(), "first"));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(staged.commit(), QString());
    }
    QCOMPARE(readAll(path), QByteArray("first"));
    QCOMPARE(modeOf(path), fresh);

    // Not committed: the target stays as it was and nothing is left beside it.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        TStagedFile staged(path);
        QVERIFY(fill(staged.path(), "abandoned"));
    }
    QCOMPARE(readAll(path), QByteArray("first"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("print.pdf")});

    // Committed over an existing file: replaced, keeping that file's mode; a
    // link is followed, so the link stays a link.
    const QString link = dir.filePath("latest.pdf");
    QVERIFY(QFile::link(path, link));
    {
        TStagedFile staged(link);
        QVERIFY(fill(staged.path(), "second"));
        QCOMPARE(staged.commit(), QString());
    }
    QCOMPARE(readAll(path), QByteArray("second"));
    // 0600 was set before the abandoned write; the commit through the link has to take it over
    // from the link's target.
    QCOMPARE(modeOf(path), mode_t(0600));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("latest.pdf"), QStringLiteral("print.pdf")}));
}

QTEST_MAIN(TestFileWriter)
#include "test_filewriter.moc"
