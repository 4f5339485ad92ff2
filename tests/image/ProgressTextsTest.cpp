// The progress window of every picture operation, edge clearing and the
// analysis: each shows its own text, set before the window is shown, paints
// once, stores the picture only after that, and hides the window at the end.
#include "image/Pictures.h"

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace druvik;

namespace {

// Records the course of an operation on its progress window, and what the
// store holds when the window has been painted.
class CourseRecorder : public ProgressReport {
public:
    explicit CourseRecorder(const TPictures*& pictures) : FPictures(pictures) {}
    QStringList calls;
    std::vector<int> positions;
    QImage storeAtPaint;

    void SetText(const QString& text) override { calls << "text:" + text; }
    void Show() override { calls << "show"; }
    void ProcessMessages() override
    {
        calls << "paint";
        storeAtPaint = FPictures->Store();
    }
    void SetPosition(int position) override { positions.push_back(position); }
    void Hide() override { calls << "hide"; }

private:
    const TPictures*& FPictures;
};

// A white picture with a black square inside the edge band, so that edge
// clearing and the analysis have a particle to work on.
QImage Particles()
{
    QImage image(20, 16, QImage::Format_RGB32);
    image.fill(ColorToPixel(clWhite));
    for (int y = 6; y < 10; ++y)
        for (int x = 7; x < 11; ++x)
            image.setPixel(x, y, ColorToPixel(clBlack));
    image.setPixel(1, 1, ColorToPixel(clBlack)); // on the edge band
    return image;
}

struct OperationCase {
    const char* name;
    const char* text;
    std::function<void(TPictures&, QImage&)> run;
};

} // namespace

TEST(ProgressTexts, EveryOperationShowsItsOwnText)
{
    const OperationCase cases[] = {
        {"MedianFilter", "Медианная фильтрация изображения",
         [](TPictures& p, QImage& picture) {
             p.MedianFilter(3, 3, picture);
         }},
        {"Negative", "Преобразование в негативное изображение",
         [](TPictures& p, QImage& picture) {
             p.Negative(picture);
         }},
        {"BlackWhite", "Преобразование в черно-белое изображение",
         [](TPictures& p, QImage& picture) {
             p.BlackWhite(30, picture);
         }},
        {"GrayScale", "Преобразование в оттенки серого",
         [](TPictures& p, QImage& picture) {
             p.GrayScale(picture);
         }},
        {"MirrorHorizontal", "Отражение по горизонтали",
         [](TPictures& p, QImage& picture) {
             p.MirrorHorizontal(picture);
         }},
        {"MirrorVertical", "Отражение по вертикали",
         [](TPictures& p, QImage& picture) {
             p.MirrorVertical(picture);
         }},
        {"SplitByShades", "Paзделение по оттенкам",
         [](TPictures& p, QImage& picture) {
             p.SplitByShades(2, 0x000000, 0x808080, picture);
         }},
        {"ClearEdges", "Обработка краев изображения",
         [](TPictures& p, QImage& picture) {
             p.ClearEdges(picture);
         }},
        {"AnalyzeBinary", "Анализ бинарного изображения",
         [](TPictures& p, QImage& picture) {
             TSizeSample sample;
             Real48 ratio;
             p.AnalyzeBinary(sample, 0, 1, ratio, picture);
         }},
    };
    QStringList seen;
    for (const auto& c : cases) {
        const TPictures* owner = nullptr;
        CourseRecorder progress(owner);
        TPictures pictures(&progress);
        owner = &pictures;
        QImage earlier(3, 3, QImage::Format_RGB32);
        earlier.fill(ColorToPixel(0x123456));
        pictures.StorePicture(earlier);
        QImage picture = Particles();
        const QImage before = picture;
        c.run(pictures, picture);

        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(progress.calls, (QStringList{"text:" + text, "show", "paint", "hide"})) << c.name;
        // The window is painted before the picture goes into the store.
        EXPECT_EQ(progress.storeAtPaint, earlier) << c.name;
        EXPECT_FALSE(progress.positions.empty()) << c.name;
        // The store holds this operation's picture: the one before it or, for
        // the analysis, the analysed one it drew on.
        if (QString::fromLatin1(c.name) == QLatin1String("AnalyzeBinary"))
            EXPECT_EQ(pictures.Store(), picture) << c.name;
        else
            EXPECT_EQ(pictures.Store(), before) << c.name;
        seen << text;
    }
    // Nine operations, nine different texts.
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 9);
}
