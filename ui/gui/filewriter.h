#pragma once

// The one way the program writes a file: whole or not at all.

#include <QByteArray>
#include <QString>

namespace qm::ui {

// Writes `bytes` to `path`, replacing any file there. The bytes go to a
// temporary file beside it that is renamed over the target only once every
// byte is known to be written, so a failure (full disk, size limit, missing
// folder) leaves the old file whole. A file marked read-only, a folder, a
// pipe or a device is never replaced. Returns the reason to show the user,
// empty on success.
QString writeFileAtomically(const QString& path, const QByteArray& bytes);

// "Cannot export FILE: reason", the one form of every export's error.
QString exportFailure(const QString& path, const QString& why);

// Why whatever is at `path` must not be replaced by a written file (the
// refusals of writeFileAtomically), empty when it may be.
QString checkReplaceable(const QString& path);

// The same promise for a writer that opens its output by name itself, such as
// a print engine: it writes to path() instead, an empty file made beside the
// target (with the permissions the target has, or a new file would get), and
// commit() renames that over the target once the caller has found it whole.
// Not committed, the file beside is removed.
class TStagedFile {
public:
    explicit TStagedFile(const QString& target);
    ~TStagedFile();
    TStagedFile(const TStagedFile&) = delete;
    TStagedFile& operator=(const TStagedFile&) = delete;

    // Why the target must not be replaced or no file could be made beside it;
    // empty when path() is ready to be written.
    const QString& error() const { return FError; }
    const QString& path() const { return FPath; }
    // Puts the written file in place; the reason on failure, empty on success.
    QString commit();

private:
    QString FTarget;
    QString FPath;
    QString FError;
};

} // namespace qm::ui
