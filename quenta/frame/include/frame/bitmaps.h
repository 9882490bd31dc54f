#pragma once
// Quenta's bitmaps, drawn when first asked for: the status LEDs, the page list's icons and the
// program's icon (resource 119). Names as the resources are called.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quenta {

// "BMP_QUENTA_REDLED", "BMP_QUENTA_GREENLED", "BMP_QUENTA_GRAYLED" (13 x 13),
// "BMP_QUENTA_INFO", "BMP_QUENTA_WRENCH" (16 x 16); a null pixmap for other names.
QPixmap bitmap(const QString& name);
// Icon 119.
QIcon programIcon();

} // namespace quenta
