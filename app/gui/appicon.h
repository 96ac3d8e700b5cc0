#pragma once

#include <QIcon>
#include <QPixmap>

namespace qm {

// The program's icon (a response curve on a dark panel), drawn at `size` pixels
// on a transparent background.
QPixmap QuillmarkIcon(int size);

// The icon at the sizes desktops and the about box ask for.
QIcon QuillmarkIcons();

} // namespace qm
