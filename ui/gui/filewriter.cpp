#include "ui/gui/filewriter.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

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

} // namespace qm::ui
