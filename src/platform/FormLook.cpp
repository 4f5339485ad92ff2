#include "FormLook.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace druvik {

QFont FormFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void CentreOnScreen(QWidget& window)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect frame = window.frameGeometry();
        window.move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
}

} // namespace druvik
