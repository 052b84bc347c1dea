// lumo-icons: draws the application's interface pictures (icons, markers, button backgrounds and
// the guidance illustrations) with QPainter and writes them as PNG files, three pixels per point.
//
//   lumo-icons OUTPUT_FOLDER          write every picture (the committed set lives in Resources/images)
//   lumo-icons --list                 print the names, one a line
//   lumo-icons --sheet FILE.png       a contact sheet of every picture with its name, to look at
//   lumo-icons --app-icon FOLDER ID   the application icon as FOLDER/<N>x<N>/apps/ID.png, in the
//                                     icon theme's sizes (installed under share/icons/hicolor)
//
// Icons are template pictures: white on transparent, so a tint or the dark theme colours them.
// Everything is drawn from the shapes below; nothing is traced or copied from elsewhere.
#include "Drawing.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>

namespace {

int writeAll(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "lumo-icons: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    for (const auto& picture : icons::pictures()) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(picture.name) + ".png");
        if (!icons::render(picture).save(file, "PNG")) {
            std::fprintf(stderr, "lumo-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

// Every picture on a dark and a light strip, named, so a person can look at the whole set at once.
int writeSheet(const QString& file) {
    const auto& all = icons::pictures();
    const int columns = 6, cell = 180, label = 28;
    const int rows = int((all.size() + columns - 1) / columns);
    QImage sheet(columns * cell, rows * (cell + label), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(40, 40, 44));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(12);
    p.setFont(font);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const QRect box(int(i % columns) * cell, int(i / columns) * (cell + label), cell, cell + label);
        // Left half black, right half the card grey: template icons must read on both.
        p.fillRect(QRect(box.x(), box.y(), cell / 2, cell), Qt::black);
        p.fillRect(QRect(box.x() + cell / 2, box.y(), cell / 2, cell), QColor(28, 28, 30));
        const QImage image = icons::render(all[i]);
        const QSize fitted = image.size().scaled(cell - 16, cell - 16, Qt::KeepAspectRatio);
        const QSize shown = image.width() <= cell - 16 && image.height() <= cell - 16 ? image.size() : fitted;
        p.drawImage(QRect(box.x() + (cell - shown.width()) / 2, box.y() + (cell - shown.height()) / 2,
                          shown.width(), shown.height()),
                    image);
        p.setPen(Qt::white);
        p.drawText(QRect(box.x() + 4, box.y() + cell, cell - 8, label),
                   Qt::AlignCenter | Qt::TextWrapAnywhere, QString::fromLatin1(all[i].name));
    }
    p.end();
    if (!sheet.save(file, "PNG")) {
        std::fprintf(stderr, "lumo-icons: cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}

int writeApplicationIcons(const QString& folder, const QString& id) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString dir = QDir(folder).filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = QDir(dir).filePath(id + ".png");
        if (!QDir().mkpath(dir) || !icons::renderApplicationIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "lumo-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& picture : icons::pictures())
            std::printf("%s\n", picture.name);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--sheet") == 0) {
        // Labels need fonts, which need an application; no window is opened.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return writeSheet(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 4 && std::strcmp(argv[1], "--app-icon") == 0)
        return writeApplicationIcons(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 2 && argv[1][0] != '-') return writeAll(QString::fromLocal8Bit(argv[1]));
    std::fprintf(stderr,
                 "usage: lumo-icons OUTPUT_FOLDER | --list | --sheet FILE.png | --app-icon FOLDER ID\n");
    return 2;
}
