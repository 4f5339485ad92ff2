// Acquisition from a scanner or camera into a new picture window, and the choice of the source.
#include "app/ImageForm.h"
#include "app/MainForm.h"
#include "platform/Acquisition.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QGuiApplication>

namespace druvik {

void TForm1::GetImage()
{
    if (!acquisition::IsAvailable())
        return;
    acquisition::TAcquired h;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        h = acquisition::AcquireNative();
        QGuiApplication::restoreOverrideCursor();
    }
    // Cancelled by the user or failed in the source: nothing opens.
    if (h.Result != acquisition::TAcquired::Status::Ok)
        return;
    QImage picture = h.Picture.convertToFormat(QImage::Format_RGB32);
    h.Free();
    TImageForm* form = CreateImgChild(QString(), true);
    form->Picture = std::move(picture);
    form->ActualSize();
}

void TForm1::SelectTwainClick()
{
    const QList<acquisition::TSource> sources = acquisition::Sources();
    if (sources.isEmpty()) {
        AppDialogs().ShowMessage(QStringLiteral("Источники изображений не найдены."));
        return;
    }
    QStringList labels;
    int index = 0;
    for (const acquisition::TSource& s : sources) {
        if (s.Name == acquisition::SelectedSource())
            index = int(labels.size());
        labels << s.Label;
    }
    if (!AppDialogs().GetItem(QStringLiteral("Выбрать источник"), QStringLiteral("Источник изображений:"), labels,
                              index))
        return;
    if (index >= 0 && index < sources.size())
        acquisition::SelectSource(sources[index].Name);
}

} // namespace druvik
