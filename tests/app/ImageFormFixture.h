#pragma once
// A running program with one picture window, for the picture window's tests.
#include "app/ImageForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "core/Colors.h"
#include "image/Pictures.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace druvik::test {

class ImageFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Druvik2"));
            s.clear();
        }
        program = std::make_unique<Program>(QStringList());
        form = program->MainForm();
        form->show();
        image = form->CreateImgChild(QString(), true);
    }

    static QImage Filled(int w, int h, TColor c)
    {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(ColorToPixel(c));
        return picture;
    }

    // Every pixel its own colour.
    static QImage Pattern(int w, int h)
    {
        QImage picture(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.setPixel(x, y, ColorToPixel(RGBColor(uint8_t(x * 40), uint8_t(y * 50), uint8_t(x + y))));
        return picture;
    }

    void SetPicture(const QImage& picture, TImageForm* window = nullptr)
    {
        window = window ? window : image;
        window->Picture = picture;
        window->ActualSize();
    }

    TColor Color(int x, int y, TImageForm* window = nullptr) const
    {
        return PixelToColor((window ? window : image)->Picture.pixel(x, y));
    }

    DialogsScope scope;
    std::unique_ptr<Program> program;
    TForm1* form = nullptr;
    // A command taken from a table as a pointer to member is called as std::invoke(command,
    // image), not (image->*command)(): with -fsanitize=vptr and optimisation, g++ 12 checks the
    // read of this member there through a pointer that it sets only for virtual functions, and
    // reports a null pointer or a foreign object where the command is not virtual.
    TImageForm* image = nullptr;
};

} // namespace druvik::test
