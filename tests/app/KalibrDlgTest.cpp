// The calibration dialog: the reference picture and the line drawn over it.
#include "app/KalibrDlg.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace druvik {
namespace {

// Each pixel's red and green come from x and y, so nearby pixels differ and any change to the
// picture shows up in comparisons.
QImage Pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(3 * x % 256, 5 * y % 256, 90));
    return img;
}

class KalibrDlgTest : public ::testing::Test {
protected:
    // Every test starts with a 100 × 80 pattern in a shown dialog, so that mouse events reach the
    // picture control.
    KalibrDlgTest()
    {
        dlg.Image->SetPicture(Pattern(100, 80));
        dlg.show();
    }
    // Presses at from (not at (0, 0): the test library reads that as the widget's centre), moves through the points, releases at the last one.
    void Drag(QPoint from, std::initializer_list<QPoint> moves, QPoint release)
    {
        QTest::mousePress(dlg.Image, Qt::LeftButton, {}, from);
        for (QPoint p : moves)
            QTest::mouseMove(dlg.Image, p);
        QTest::mouseRelease(dlg.Image, Qt::LeftButton, {}, release);
    }

    // Declared before dlg, so scope is built first and outlives the dialog; it collects the
    // messages and supplies the file names that the tests check.
    test::DialogsScope scope;
    TKalibrDlg dlg;
};

TEST_F(KalibrDlgTest, LineLengthGivesTheCalibration)
{
    struct Case {
        QPoint from, to;
        QString length, kpix;
    };
    // The length is the rounded distance between the ends: (1, 1) to (4, 5) is 3 by 4, which gives
    // 5. (10, 10) to (-40, -40) ends at (0, 0), giving √200 ≈ 14.
    const Case cases[] = {
        {{10, 10}, {67, 10}, QStringLiteral("57"), QStringLiteral("8,77000")},
        {{1, 1}, {4, 5}, QStringLiteral("5"), QStringLiteral("100,00000")},
        // Past the picture's edge the line ends at its last pixel: 10..99.
        {{10, 10}, {250, 10}, QStringLiteral("89"), QStringLiteral("5,62000")},
        {{10, 10}, {-40, -40}, QStringLiteral("14"), QStringLiteral("35,70000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length.toStdString());
        // KPixEdit is reset before each drag so every case starts from the same value.
        dlg.KPixEdit->setText(QStringLiteral("1"));
        Drag(c.from, {c.to}, c.to);
        EXPECT_EQ(dlg.Edit2->text(), c.length);
        EXPECT_EQ(dlg.KPixEdit->text(), c.kpix);
        EXPECT_FALSE(dlg.Drawing);
    }
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
}

TEST_F(KalibrDlgTest, LineFollowsTheMouseAndLeavesThePictureAsItWas)
{
    const QImage before = dlg.Image->Picture;
    QTest::mousePress(dlg.Image, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(dlg.Drawing);
    QTest::mouseMove(dlg.Image, QPoint(40, 30));
    QTest::mouseMove(dlg.Image, QPoint(67, 10));
    EXPECT_TRUE(dlg.Image->LineShown);
    EXPECT_EQ(dlg.Image->LineTo, QPoint(67, 10));
    // The shown line is painted over the picture, inverted against it.
    const QImage shown = dlg.Image->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // (30, 10) lies on the segment from (10, 10) to (67, 10) and must differ from the picture,
    // while (30, 50) lies off it and must not.
    EXPECT_NE(shown.pixel(30, 10), before.pixel(30, 10));
    EXPECT_EQ(shown.pixel(30, 50), before.pixel(30, 50));

    // The end is the last point seen moving, not where the button comes up.
    QTest::mouseRelease(dlg.Image, Qt::LeftButton, {}, QPoint(90, 70));
    EXPECT_FALSE(dlg.Image->LineShown);
    EXPECT_EQ(dlg.Edit2->text(), QStringLiteral("57"));
    // Both the stored picture and a fresh repaint equal the original, so the line was only painted
    // over the picture and never written into it.
    EXPECT_EQ(dlg.Image->Picture, before);
    EXPECT_EQ(dlg.Image->grab().toImage().convertToFormat(QImage::Format_RGB32), before);
}

TEST_F(KalibrDlgTest, ClickOrBadRealSizeLeavesTheCalibration)
{
    dlg.KPixEdit->setText(QStringLiteral("2,5"));
    // A click with no move gives length 0; KPix stays and no message appears.
    Drag({20, 20}, {}, {20, 20});
    EXPECT_EQ(dlg.Edit2->text(), QStringLiteral("0"));
    EXPECT_EQ(dlg.KPixEdit->text(), QStringLiteral("2,5"));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    EXPECT_FALSE(dlg.Image->LineShown);

    // A real size that is not a number still lets the length be measured, but KPix stays at 2,5
    // and one message is shown.
    dlg.Edit1->setText(QStringLiteral("пятьсот"));
    Drag({1, 1}, {{4, 5}}, {4, 5});
    EXPECT_EQ(dlg.Edit2->text(), QStringLiteral("5"));
    EXPECT_EQ(dlg.KPixEdit->text(), QStringLiteral("2,5"));
    EXPECT_EQ(scope.dialogs.messages, QStringList{QStringLiteral("Не удается вычислить коэффициент пересчета")});
}

TEST_F(KalibrDlgTest, OpenLoadsOnlyThePictureKinds)
{
    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("ref.bmp"));
    const QString png = dir.filePath(QStringLiteral("ref.png"));
    ASSERT_TRUE(Pattern(30, 20).save(bmp));
    ASSERT_TRUE(Pattern(40, 10).save(png));

    // Opening the PNG leaves the 100 × 80 picture; only the BMP is loaded, and it also resizes the
    // control.
    scope.dialogs.openNames = {png};
    dlg.BtnOpen->click();
    EXPECT_EQ(dlg.Image->Picture.size(), QSize(100, 80));

    scope.dialogs.openNames = {bmp};
    dlg.BtnOpen->click();
    EXPECT_EQ(dlg.Image->Picture.size(), QSize(30, 20));
    EXPECT_EQ(dlg.Image->size(), QSize(30, 20));

    // No name is queued, so the open dialog is treated as cancelled and the picture stays.
    dlg.BtnOpen->click(); // cancelled
    EXPECT_EQ(dlg.Image->Picture.size(), QSize(30, 20));
}

} // namespace
} // namespace druvik
