// SPDX-License-Identifier: MIT
// kobmp-qt-view FILE: a small Qt picture viewer, to see a BMP through whichever image
// plug-in Qt picks (QT_PLUGIN_PATH, QT_DEBUG_PLUGINS=1); the title names the picture's
// Qt format, which tells our plug-in (BGR888, ARGB32, Grayscale8) from Qt's own (RGB32,
// ARGB32, Indexed8).
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QMetaEnum>
#include <QPixmap>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        qWarning("usage: kobmp-qt-view FILE");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning("kobmp-qt-view: %s", qPrintable(reader.errorString()));
        return 1;
    }
    QLabel view;
    view.setPixmap(QPixmap::fromImage(image));
    view.setWindowTitle(QStringLiteral("%1: %2 x %3, %4")
                            .arg(QString::fromLocal8Bit(argv[1]))
                            .arg(image.width())
                            .arg(image.height())
                            .arg(QMetaEnum::fromType<QImage::Format>().valueToKey(image.format())));
    view.show();
    return QApplication::exec();
}
