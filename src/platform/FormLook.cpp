/*
 * Builds the font the forms share, loads the program's pictures from its resources with an
 * optional disabled variant, and centres windows on the primary screen.
 */
#include "FormLook.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace druvik {

QFont FormFont()
{
    QFont font;
    // The families are tried in order, so a system without the first falls back to the next, and
    // the style hint covers one with none of them.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QIcon ResourceIcon(const QString& name)
{
    const QString base = QStringLiteral(":/icons/") + name;
    QIcon icon(base + QStringLiteral(".svg"));
    const QString disabled = base + QStringLiteral("-disabled.svg");
    if (QFile::exists(disabled))
        icon.addFile(disabled, QSize(), QIcon::Disabled);
    return icon;
}

void CentreOnScreen(QWidget& window)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect frame = window.frameGeometry();
        window.move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
}

} // namespace druvik
