#include "tools/icons/Drawing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <set>

namespace {

QString imagesFolder() {
    return QString(LUMO_SOURCE_DIR) + "/Resources/images";
}

// Largest difference of one channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int channel : {qRed(rowA[x]) - qRed(rowB[x]), qGreen(rowA[x]) - qGreen(rowB[x]),
                                qBlue(rowA[x]) - qBlue(rowB[x]), qAlpha(rowA[x]) - qAlpha(rowB[x])})
                largest = std::max(largest, std::abs(channel));
        }
    }
    return largest;
}

} // namespace

// Pictures are drawn by tools/icons and committed; a picture edited by hand, or a drawing changed
// without running the program again, shows up here.
TEST(DrawnPictures, TheCommittedPicturesAreWhatTheDrawingProgramDraws) {
    for (const auto& picture : icons::pictures()) {
        SCOPED_TRACE(picture.name);
        QImage committed(imagesFolder() + "/" + picture.name + ".png");
        ASSERT_FALSE(committed.isNull()) << "run lumo-icons Resources/images and commit the pictures";
        committed = committed.convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = icons::render(picture);
        ASSERT_EQ(committed.size(), drawn.size());
        // Anti-aliasing may differ by a step between Qt builds.
        EXPECT_LE(largestDifference(committed, drawn), 3);
    }
}

TEST(DrawnPictures, EveryPictureInTheImagesFolderIsDrawnByTheProgram) {
    std::set<QString> drawn;
    for (const auto& picture : icons::pictures())
        EXPECT_TRUE(drawn.insert(QString(picture.name) + ".png").second)
            << picture.name << " is listed twice";
    for (const auto& file : QDir(imagesFolder()).entryList(QDir::Files))
        EXPECT_TRUE(drawn.count(file)) << file.toStdString() << " is not drawn by tools/icons";
}
