// The theme folder's pictures and icons, loaded at run time. UI thread. A file that is missing or
// cannot be read throws std::runtime_error naming it and the reason; the callers log that and go on
// without the picture.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace cv {

// A picture of the theme folder, at its own size.
QPixmap LoadThemePicture(const char* name);
// An icon of the theme folder with every size its file holds.
QIcon LoadThemeIcon(const char* name);

} // namespace cv
