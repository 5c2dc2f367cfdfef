// cvtheme: renders a theme picture drawn as SVG: a ".bmp" at the drawing's own size (the header
// logos), or a ".png" at a square size given in pixels (the build joins those into ".ico" files with
// icotool).
// Usage: cvtheme SOURCE.svg TARGET.bmp | cvtheme SOURCE.svg TARGET.png SIZE
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

namespace {

QImage Render(QSvgRenderer& svg, QSize size, QImage::Format format) {
    QImage image(size, format);
    image.fill(format == QImage::Format_RGB32 ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    // Fonts for the drawings' texts need a GUI application; no display is needed for that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: cvtheme SOURCE.svg TARGET.bmp | cvtheme SOURCE.svg TARGET.png SIZE\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "cvtheme: %s is no SVG drawing\n", argv[1]);
        return 1;
    }
    const QString target = QString::fromLocal8Bit(argv[2]);
    bool written = false;
    if (target.endsWith(".bmp")) {
        written = Render(svg, svg.defaultSize(), QImage::Format_RGB32).save(target, "BMP");
    } else if (target.endsWith(".png") && argc == 4) {
        const int side = std::atoi(argv[3]);
        written = side > 0 && Render(svg, QSize(side, side), QImage::Format_ARGB32).save(target, "PNG");
    }
    if (!written) {
        std::fprintf(stderr, "cvtheme: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
