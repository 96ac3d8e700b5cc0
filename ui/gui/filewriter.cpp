#include "ui/gui/filewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qm::ui {

QString checkReplaceable(const QString& path)
{
    const QFileInfo existing(path);
    if (!existing.exists())
        return {};
    // The rename would put a plain file in place of a pipe or a device (run as
    // root, even /dev/null).
    if (!existing.isFile())
        return existing.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("not a regular file");
    // A file marked read-only is never replaced, whatever the process may do.
    if (!(existing.permissions() & QFileDevice::WriteOwner))
        return QStringLiteral("the file is read-only");
    return {};
}

QString exportFailure(const QString& path, const QString& why)
{
    return QStringLiteral("Cannot export %1: %2").arg(QDir::toNativeSeparators(path), why);
}

QString writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    if (QString why = checkReplaceable(path); !why.isEmpty())
        return why;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // commit() flushes its buffer as it closes but does not report that flush
    // failing (Qt 6.4), and would rename a short file over the target: the
    // flush is done and checked here, and any short write counts as failure.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError ||
        file.size() != bytes.size()) {
        // The failed flush leaves "Unknown error" as its text; the system's
        // reason ("File too large", "No space left on device") says more.
        const int code = errno;
        file.cancelWriting();
        return code != 0 ? qt_error_string(code) : QStringLiteral("the file could not be written whole");
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

TStagedFile::TStagedFile(const QString& path) : FTarget(path)
{
    if (FError = checkReplaceable(path); !FError.isEmpty())
        return;
    // A link is followed, as the saves do: the file it names is replaced, not the link.
    if (const QFileInfo link(path); link.isSymLink() && link.exists())
        FTarget = link.canonicalFilePath();
    const QString& target = FTarget;
    // Beside the target, so the rename stays on one file system; the target's
    // suffix last, since a print engine picks its format by the name.
    const QString suffix = QFileInfo(target).suffix();
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = target + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
        // Mode 0666 under the umask: a new file gets what any new file would.
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            FError = qt_error_string(errno);
            return;
        }
        ::close(fd);
        FPath = name;
        if (QFileInfo::exists(target))
            QFile::setPermissions(FPath, QFileInfo(target).permissions());
        return;
    }
    FError = QStringLiteral("no temporary file could be made beside it");
}

TStagedFile::~TStagedFile()
{
    if (!FPath.isEmpty())
        QFile::remove(FPath);
}

QString TStagedFile::commit()
{
    if (!FError.isEmpty())
        return FError;
    // The target may have changed since the staging began.
    if (QString why = checkReplaceable(FTarget); !why.isEmpty())
        return why;
    // rename() replaces the target in one step; QFile::rename() would not replace it.
    if (std::rename(QFile::encodeName(FPath).constData(), QFile::encodeName(FTarget).constData()) != 0)
        return qt_error_string(errno);
    FPath.clear();
    return {};
}

} // namespace qm::ui
