#include "WindowFile.h"

#include <QFileInfo>
#include <QVariant>
#include <QWidget>

namespace druvik {

namespace {

constexpr const char* WindowFileProperty = "druvikWindowFile";

} // namespace

void SetWindowFile(QWidget* Window, const QString& FileName)
{
    Window->setProperty(WindowFileProperty, QFileInfo(FileName).absoluteFilePath());
}

QString WindowFile(const QWidget* Window)
{
    return Window->property(WindowFileProperty).toString();
}

} // namespace druvik
