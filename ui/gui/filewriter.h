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

// Why whatever is at `path` must not be replaced by a written file (the
// refusals of writeFileAtomically), empty when it may be. For writers that
// cannot go through it, such as a print job's output file.
QString checkReplaceable(const QString& path);

} // namespace qm::ui
