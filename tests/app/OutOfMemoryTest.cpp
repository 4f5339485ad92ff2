// A picture command that cannot get the memory it needs says so in Russian, naming the
// command, and the picture stays as it was.
#include "ImageFormFixture.h"

#include "image/PictureDecoding.h"
#include "support/MemoryLimit.h"

#include <QApplication>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QToolButton>

namespace druvik {
namespace {

using OutOfMemoryTest = test::ImageFormFixture;

TEST_F(OutOfMemoryTest, APictureCommandWithoutMemoryIsToldByName)
{
    // The commands run once with memory enough, so that what they set up on their first run
    // (worker threads, the progress window) is there before memory runs short.
    SetPicture(Pattern(8, 8));
    image->BtnFiltr->click();
    image->BtnFiltrApply->click();
    image->BtnNegative->click();
    ASSERT_TRUE(scope.dialogs.errors.isEmpty()) << scope.dialogs.errors.join(u'\n').toStdString();

    // 2000 x 2000 pixels: each new picture needs 16 MB, and only 8 MB more can be had.
    QImage big = Filled(2000, 2000, clWhite);
    big.setPixel(5, 7, qRgb(10, 20, 30));
    SetPicture(big);
    // The window paints the large picture with its scroll bars once, so that the threads Qt
    // paints with are there too: a painting thread that Qt cannot start leaves the painting
    // waiting for good.
    form->repaint();
    QApplication::processEvents();
    const struct {
        const char* name;
        QToolButton* button;
        QString told;
    } cases[] = {
        {"median", image->BtnFiltrApply,
         QStringLiteral("Недостаточно памяти: команда «Медианная фильтрация изображения» не выполнена.")},
        {"negative", image->BtnNegative,
         QStringLiteral("Недостаточно памяти: команда «Преобразование в негативное изображение» не выполнена.")},
    };
    for (const auto& c : cases) {
        scope.dialogs.errors.clear();
        const bool limited = test::WithLittleMemory(8ull << 20, [&] { c.button->click(); });
        if (!limited)
            GTEST_SKIP() << "the address space cannot be limited here";
        EXPECT_EQ(scope.dialogs.errors, QStringList{c.told}) << c.name;
        EXPECT_EQ(image->Picture, big) << c.name;
    }
}

TEST_F(OutOfMemoryTest, APictureThatDoesNotFitInMemoryOpensNoWindow)
{
    // 4000 x 4000 grey pixels: 16 MB as read, 64 MB as the program's 24-bit picture.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("grey.png"));
    QImage grey(4000, 4000, QImage::Format_Grayscale8);
    grey.fill(128);
    ASSERT_TRUE(grey.save(name));
    grey = QImage();
    const int windows = int(form->MdiArea->subWindowList().size());
    scope.dialogs.messages.clear();
    // The load is waited for without painting the windows: with so little address space Qt
    // could not start the threads of its painting, which would then wait for good.
    const PictureLimits limits = DecodingLimits();
    DecodingLimits().ProgressAfterMs = limits.TimeMs;
    const bool limited = test::WithLittleMemory(40ull << 20, [&] { form->OpenFile(name); });
    DecodingLimits() = limits;
    if (!limited)
        GTEST_SKIP() << "the address space cannot be limited here";
    EXPECT_EQ(scope.dialogs.messages,
              QStringList{QStringLiteral("Не удалось прочитать рисунок из файла %1:\n"
                                         "недостаточно памяти для рисунка 4000 × 4000")
                              .arg(name)});
    EXPECT_EQ(int(form->MdiArea->subWindowList().size()), windows);
}

} // namespace
} // namespace druvik
