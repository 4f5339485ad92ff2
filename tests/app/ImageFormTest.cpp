// The picture window: layout, zoom and mouse mapping, scale bar, clipboard.
#include "ImageFormFixture.h"

#include "core/NumberText.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QLocale>
#include <QMimeData>
#include <QScrollArea>
#include <QToolButton>

namespace druvik {
namespace {

using ImageFormTest = test::ImageFormFixture;

TEST_F(ImageFormTest, LayoutAtCreation)
{
    // The buttons are listed in their expected left-to-right order, and hints[i] is the tooltip of
    // buttons[i], so the two arrays must be changed together.
    const QToolButton* buttons[] = {image->BtnGraph,   image->BtnFiltr,     image->BtnNegative, image->BtnMirrorH,
                                    image->BtnMirrorV, image->BtnDiffImage, image->BtnBandW,    image->BtnGray,
                                    image->BtnClearRect, image->BtnSelect,  image->BtnAnalis1,  image->btnAnalis2,
                                    image->BtnP};
    const char* hints[] = {"Графический редактор", "Медианная фильтрация изображения",
                           "Преобразование в негативное изображение", "Отразить по горизонтали",
                           "Отразить по вертикали", "Разделить по оттенкам",
                           "Преобразование в черно-белое изображение", "Преобразование в оттенки серого",
                           "Обработка краев изображения", "Ручные измерения", "Анализ бинарного изображения",
                           "Анализ по оттенкам", "Функция пользователя"};
    // x starts at -1 so that a first button at x 0 passes; after that, each button must sit
    // strictly to the right of the one before it.
    int x = -1;
    for (size_t i = 0; i < std::size(buttons); ++i) {
        SCOPED_TRACE(hints[i]);
        EXPECT_EQ(buttons[i]->toolTip(), QString::fromUtf8(hints[i]));
        EXPECT_EQ(buttons[i]->size(), QSize(25, 25));
        EXPECT_FALSE(buttons[i]->icon().isNull());
        EXPECT_GT(buttons[i]->x(), x); // left to right in this order
        x = buttons[i]->x();
    }
    for (QWidget* bar : {image->BarDiffImage, image->BarFiltrImage, image->BarBandW, image->BarBrush, image->BarPen,
                         image->BarSelect, image->BarAnalis2})
        EXPECT_TRUE(bar->isHidden());
    // At creation the picture control has no mouse-down action switched on.
    EXPECT_FALSE(image->Image->OnMouseDown);

    EXPECT_TRUE(image->CheckBoxSave->isChecked());
    EXPECT_EQ(image->CheckBoxSave->text(), QStringLiteral("Добавлять при сохранении"));
    EXPECT_EQ(image->ImageCalibrate->geometry(), QRect(4, 5, 200, 20));
    const QToolButton* zoom[] = {image->SpeedButton2, image->SpeedButton3, image->SpeedButton4, image->SpeedButton5,
                                 image->SpeedButton6};
    const char* captions[] = {"+", "-", "W", "H", "A"};
    // The bound of 5 matches the length of both zoom and captions.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(zoom[i]->text(), QLatin1String(captions[i]));
    EXPECT_EQ(image->SpeedButton6->toolTip(), QStringLiteral("Исходный размер"));

    // The date label is empty until the timer's first tick.
    EXPECT_TRUE(image->LabelDate->text().isEmpty());
    // Calling the timer slot directly runs one tick without waiting; the label then holds today's
    // date in the system locale's short format.
    image->Timer1Timer();
    EXPECT_EQ(image->LabelDate->text(), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
}

// The cases run in order, and each command acts on the zoom that the case before it left behind.
// The scale therefore goes 1, 2, 4, 1, 0.5, 0.25. At 2, screen (3, 5) gives 1.5 and 2.5, which
// round to (2, 2). At 4, (159, 6) gives 39.75 and 1.5, which round to (40, 2). At 0.25, (3, 1)
// divides to (12, 4).
TEST_F(ImageFormTest, ScreenToImageAtSeveralZooms)
{
    SetPicture(Filled(40, 30, clWhite));
    struct Case {
        const char* zoom;
        void (TImageForm::*command)();
        double scale;
        QPoint screen, picture;
    } cases[] = {
        {"actual", &TImageForm::ActualSize, 1.0, {13, 7}, {13, 7}},
        {"in", &TImageForm::ZoomIn, 2.0, {3, 5}, {2, 2}},     // 1.5 and 2.5 round to even
        {"in", &TImageForm::ZoomIn, 4.0, {159, 6}, {40, 2}},  // the last displayed column maps one past the picture
        {"actual", &TImageForm::ActualSize, 1.0, {39, 29}, {39, 29}},
        {"out", &TImageForm::ZoomOut, 0.5, {5, 7}, {10, 14}},
        {"out", &TImageForm::ZoomOut, 0.25, {3, 1}, {12, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        std::invoke(c.command, image);
        EXPECT_DOUBLE_EQ(image->Scale, c.scale);
        // The shown width is the picture width times the scale, cut to an int: 40 × 0.25 = 10.
        EXPECT_EQ(image->Image->width(), int(40 * c.scale));
        int x = c.screen.x(), y = c.screen.y();
        // ScreenToImage overwrites x and y in place with picture coordinates.
        image->ScreenToImage(x, y);
        EXPECT_EQ(QPoint(x, y), c.picture);
    }
}

TEST_F(ImageFormTest, ZoomStaysWithinWhatCanBeShown)
{
    SetPicture(Filled(40, 30, clWhite));
    for (int i = 0; i < 10; ++i)
        image->ZoomOut();
    // 40 -> 20 -> 10 -> 5 -> 2 -> 1 wide; 1 wide would be 1 high (Round(0.75)), and a further halving stops.
    EXPECT_EQ(image->Image->size(), QSize(1, 1));
    // Scale follows the shown width over the picture width, here 1 / 40.
    EXPECT_DOUBLE_EQ(image->Scale, 1.0 / 40);
    image->ZoomIn();
    // Doubling gives 2 wide, and 2 × 30 / 40 = 1.5 rounds to 2 high.
    EXPECT_EQ(image->Image->size(), QSize(2, 2));

    // Forty zoom-ins go far past any limit. The checks accept a width in (MaxDisplaySize / 2,
    // MaxDisplaySize], so zooming stops at the last doubling that still fits.
    for (int i = 0; i < 40; ++i)
        image->ZoomIn();
    EXPECT_LE(image->Image->width(), TImageForm::MaxDisplaySize);
    EXPECT_LE(image->Image->height(), TImageForm::MaxDisplaySize);
    EXPECT_GT(image->Image->width(), TImageForm::MaxDisplaySize / 2);
    EXPECT_DOUBLE_EQ(image->Scale, double(image->Image->width()) / 40);

    image->StretchWidth();
    // Stretching fits the shown width to the scroll area's width less 20 pixels, and Scale again
    // equals shown width / 40.
    EXPECT_EQ(image->Image->width(), image->ScrollBox1->width() - 20);
    EXPECT_DOUBLE_EQ(image->Scale, double(image->Image->width()) / 40);
    image->StretchHeight();
    EXPECT_EQ(image->Image->height(), image->ScrollBox1->height() - 20);

    // An empty picture: the commands do nothing.
    image->Picture = QImage();
    const QSize shown = image->Image->size();
    image->ZoomIn();
    image->ActualSize();
    EXPECT_EQ(image->Image->size(), shown);
}

// The stored 20 × 10 picture comes back by undo while Scale stays 2, so it is shown at 40 × 20.
// Screen (39, 19) then divides to 19.5 and 9.5.
TEST_F(ImageFormTest, UndoOfAnotherSizeKeepsTheMouseMapping)
{
    SetPicture(Filled(20, 10, clRed));
    AppPictures->StorePicture(image->Picture);
    SetPicture(Filled(40, 30, clWhite));
    image->ZoomIn(); // 80 x 60 shown, Scale 2
    // The undo item is enabled by hand because a disabled QAction ignores trigger().
    form->ItemUndo->setEnabled(true);
    form->ItemUndo->trigger();
    ASSERT_EQ(image->Picture.size(), QSize(20, 10));
    int x = 39, y = 19;
    image->ScreenToImage(x, y);
    EXPECT_EQ(image->Image->size(), QSize(40, 20));
    EXPECT_DOUBLE_EQ(image->Scale, 2.0);
    EXPECT_EQ(QPoint(x, y), QPoint(20, 10)); // 19.5 and 9.5 round to even
}

// Each case gives KPix, the expected length of the black run in pixels, and the number written for
// the bar. With KPix 1, the length passed to ScaleBarLength is 1, which gives s = 100 and a
// 100-pixel bar.
TEST_F(ImageFormTest, ScaleBarSearchFollowsTheCalibration)
{
    struct Case {
        long double kpix;
        int pixels;
        const char* text;
    } cases[] = {
        {1, 100, "100"}, {8.7L, 11, "100"}, {0.1L, 100, "10"}, {0.05L, 20, "1"}, {0.005L, 20, "0,1"},
        {1 / 10.309L, 103, "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(double(c.kpix));
        form->KPix = Real48(c.kpix);
        image->DrawCalibrate();
        const QImage& bar = image->CalibratePicture;
        int run = 0;
        // Counts the black pixels along row 10 from x 11, stopping at the bar picture's right
        // edge.
        while (11 + run < bar.width() && bar.pixel(11 + run, 10) == qRgb(0, 0, 0))
            ++run;
        EXPECT_EQ(run, c.pixels);
        // Column 10 + pixels is the run's last pixel; being black at rows 7 and 13 shows that the
        // end mark reaches three rows above and below the line.
        for (int y : {7, 13})
            EXPECT_EQ(bar.pixel(10 + c.pixels, y), qRgb(0, 0, 0));
        // At the line's first pixel, rows 6 and 14 stay white, which bounds the mark's height.
        for (int y : {6, 14})
            EXPECT_EQ(bar.pixel(11, y), qRgb(255, 255, 255));
        EXPECT_EQ(bar.pixel(10, 10), qRgb(255, 255, 255));

        double s = 0;
        int n = 0;
        // The expected text is checked against the reciprocal of the KPix the form holds after
        // conversion to Real48, not against the literal kpix.
        ASSERT_TRUE(ScaleBarLength(double(1.0L / static_cast<long double>(form->KPix)), s, n));
        // The expected texts use a decimal comma ("0,1") and an exponent form ("1E32").
        EXPECT_EQ(FormatGeneral(s), c.text);
    }
}

// The cases show n as s × t rounded: 10.309 gives s = 10 and 103 pixels. 110.5 keeps s = 1 at 110
// pixels, while 111.5 drops to s = 0.1 and 11 pixels. Extreme lengths such as 1e-30 and 3e37 still
// find a power of ten.
TEST_F(ImageFormTest, ScaleBarEdgeValues)
{
    struct Case {
        double t;
        int n;
        const char* text;
    } cases[] = {{10.309, 103, "10"}, {10.5, 105, "10"}, {110.5, 110, "1"}, {111.5, 11, "0,1"}, {1, 100, "100"},
                 {1e-30, 100, "1E32"}, {3e37, 30, "1E-36"}};
    for (const auto& c : cases) {
        double s = 0;
        int n = 0;
        ASSERT_TRUE(ScaleBarLength(c.t, s, n)) << c.t;
        EXPECT_EQ(n, c.n) << c.t;
        EXPECT_EQ(FormatGeneral(s), c.text) << c.t;
    }
}

TEST_F(ImageFormTest, ScaleBarForAnImpossibleCalibrationIsEmpty)
{
    for (long double kpix : {0.0L, -2.5L}) {
        // Drawing with KPix 1 first puts a bar on the picture, so the all-white check shows that
        // the second call cleared it before giving up.
        form->KPix = Real48(1);
        image->DrawCalibrate();
        form->KPix = Real48(kpix);
        image->DrawCalibrate(); // returns: the search is not run
        const QImage& bar = image->CalibratePicture;
        for (int y = 0; y < bar.height(); ++y)
            for (int x = 0; x < bar.width(); ++x)
                ASSERT_EQ(bar.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    }
    double s;
    int n;
    // Non-finite lengths make ScaleBarLength return false; s and n are not read afterwards.
    EXPECT_FALSE(ScaleBarLength(std::numeric_limits<double>::infinity(), s, n));
    EXPECT_FALSE(ScaleBarLength(std::numeric_limits<double>::quiet_NaN(), s, n));
}

TEST_F(ImageFormTest, ClipboardRoundTrip)
{
    SetPicture(Pattern(6, 5));
    const QImage original = image->Picture;
    image->Copy();
    // The clipboard image is converted to RGB32 before comparing, since it may come back in
    // another pixel format.
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), original);

    // Cut whitens the whole picture also when it is shown smaller.
    image->ZoomOut();
    // Cut acts on the whole stored picture, not on the smaller area shown after ZoomOut.
    image->Cut();
    EXPECT_EQ(image->Picture, Filled(6, 5, clWhite));
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), original);

    image->Paste();
    EXPECT_EQ(image->Picture, original);
    // Pasting resets Scale from the 0.5 left by ZoomOut to 1.
    EXPECT_DOUBLE_EQ(image->Scale, 1.0);

    // A larger bitmap is cut off at the picture's edges, a smaller one covers its own area.
    QApplication::clipboard()->setImage(Filled(9, 9, clBlue));
    image->Paste();
    // The 9 × 9 bitmap is placed at the origin and cropped, so every pixel of the 6 × 5 picture
    // turns blue.
    EXPECT_EQ(image->Picture, Filled(6, 5, clBlue));
    QApplication::clipboard()->setImage(Filled(2, 1, clRed));
    image->Paste();
    // The 2 × 1 red bitmap covers only (0, 0) and (1, 0); the pixels beside and below it keep the
    // earlier blue.
    EXPECT_EQ(Color(1, 0), clRed);
    EXPECT_EQ(Color(2, 0), clBlue);
    EXPECT_EQ(Color(0, 1), clBlue);

    // No bitmap on the clipboard: nothing happens.
    QApplication::clipboard()->setText(QStringLiteral("1\t2"));
    image->Paste();
    EXPECT_EQ(Color(1, 0), clRed);
    // Copy, Cut and the pastes above all leave the undo item disabled.
    EXPECT_FALSE(form->ItemUndo->isEnabled()); // neither is recorded for undo
}

// A clipboard as the X11 desktop gives it: the picture comes as PNG bytes, which Qt's
// reader decodes when the picture is asked for.
class PngClipboard : public QMimeData {
public:
    // The PNG bytes are taken by value and moved in, so the object keeps its own copy.
    explicit PngClipboard(QByteArray png) : FPng(std::move(png)) {}
    QStringList formats() const override
    {
        // Offers both the encoded bytes and Qt's own image type, which QClipboard::image() reads
        // through QMimeData::imageData.
        return {QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")};
    }
    // hasFormat answers from the same list as formats(), so the two always agree.
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        if (format == QLatin1String("image/png"))
            return FPng;
        // The bytes are decoded on every request, so Qt's reader and its allocation limit come
        // into play only when the picture is read at paste time.
        if (format == QLatin1String("application/x-qt-image"))
            return QImage::fromData(FPng, "png");
        return {};
    }

private:
    QByteArray FPng;
};

// The first paste must succeed despite the reader's limit. The second one cannot fit in memory, so
// it must be refused with one message and leave the picture unchanged.
TEST_F(ImageFormTest, ALargeClipboardPictureIsPastedOrRefusedWithTheReason)
{
    SetPicture(Pattern(6, 5));
    // 6000 x 6000 pixels (144 MB), beyond Qt's default limit of 128 MB for a picture read.
    QImage large(6000, 6000, QImage::Format_RGB32);
    large.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(large.save(&buffer, "png"));
    // Frees the large image before pasting, keeping only the encoded bytes.
    large = QImage();
    // QClipboard takes ownership of the mime data, so the raw new is not leaked.
    QApplication::clipboard()->setMimeData(new PngClipboard(png));
    image->Paste();
    // A 6 × 5 all-blue result shows that the whole 6000 × 6000 picture was read and then cropped,
    // with no message shown.
    EXPECT_EQ(image->Picture, Filled(6, 5, clBlue));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());

    // One that no memory holds is refused with its size; the picture stays.
    QApplication::clipboard()->setMimeData(new PngClipboard(test::PngClaiming(40000, 40000)));
    image->Paste();
    EXPECT_EQ(image->Picture, Filled(6, 5, clBlue));
    EXPECT_EQ(scope.dialogs.messages,
              QStringList{QStringLiteral("Рисунок из буфера обмена (40000 × 40000) не вставлен: для него не хватает памяти.")});
    // Clears the clipboard so that later tests do not find this mime data.
    QApplication::clipboard()->clear();
}

} // namespace
} // namespace druvik
