/*
 * Loads a named file from the theme folder with QImageReader, either as one picture or as an icon
 * that gathers every image in the file, and turns a failed read into a std::runtime_error that
 * carries the path and the reader's own reason.
 */
#include "ui/uTheme.h"

#include "core/uPaths.h"

#include <QImageReader>

#include <stdexcept>
#include <string>

namespace cv {
namespace {

std::runtime_error LoadError(const std::string& path, const QImageReader& reader) {
    return std::runtime_error("Cannot load \"" + path + "\": " + reader.errorString().toStdString());
}

} // namespace

QPixmap LoadThemePicture(const char* name) {
    const std::string path = AppPaths().ThemeFolder + name;
    QImageReader reader(QString::fromStdString(path));
    const QImage image = reader.read();
    if (image.isNull())
        throw LoadError(path, reader);
    return QPixmap::fromImage(image);
}

QIcon LoadThemeIcon(const char* name) {
    const std::string path = AppPaths().ThemeFolder + name;
    QImageReader reader(QString::fromStdString(path));
    QIcon icon;
    // The first image is read before any jump, so a file with one image still gives one size; an
    // image that fails to read ends the loop but keeps the sizes already added, so the icon is
    // null only when the first read fails.
    for (bool more = true; more; more = reader.jumpToNextImage()) {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image));
    }
    if (icon.isNull())
        throw LoadError(path, reader);
    return icon;
}

} // namespace cv
