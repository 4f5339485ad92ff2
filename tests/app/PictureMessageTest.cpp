// The progress window of the picture operations, driven by the picture store.
#include "app/PictureMessage.h"
#include "image/Pictures.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace druvik;

namespace {

TEST(PictureMessage, IsTheProgressWindowOfTheOperations)
{
    TPictureMessage message;
    EXPECT_TRUE(message.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(message.size(), QSize(291, 80));
    EXPECT_EQ(message.Bevel->geometry(), message.rect());
    EXPECT_EQ(message.Label1->text(), QString::fromUtf8("Сообщение"));
    EXPECT_EQ(message.Label1->pos(), QPoint(7, 16));
    EXPECT_TRUE(message.Label1->font().italic());
    EXPECT_EQ(message.Label1->font().pixelSize(), 13);
    EXPECT_EQ(message.ProgressBar1->geometry(), QRect(10, 48, 271, 16));
    EXPECT_EQ(message.ProgressBar1->value(), 0);
    EXPECT_FALSE(message.isVisible());

    // Driven by an operation through the store.
    TPictures pictures(&message);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(0xFFFFFFFFu);
    {
        TPictures::Course course(pictures, "Преобразование в оттенки серого", picture, true);
        EXPECT_TRUE(message.isVisible());
        course.ColumnDone(1, 4);
        EXPECT_EQ(message.ProgressBar1->value(), 25);
        EXPECT_EQ(message.Label1->text(), "Преобразование в оттенки серого");
        EXPECT_GE(message.Label1->width(), message.Label1->sizeHint().width());
        if (const char* shot = getenv("DRUVIK_SCREENSHOT"))
            message.grab().save(shot);
    }
    EXPECT_FALSE(message.isVisible());
}

} // namespace
