// Acquisition from a scanner or camera into a new picture window, and the choice of the source.
#include "app/ImageForm.h"
#include "app/MainForm.h"
#include "app/PictureMessage.h"
#include "platform/Dialogs.h"
#include "scanner/Acquisition.h"

namespace druvik {
namespace {

// Asking the scanner library for its sources can take seconds (networked scanners are
// looked for), so the progress window says what the program is doing meanwhile.
QList<acquisition::ScanSource> FindSources()
{
    TPictureMessage message;
    message.SetText(QStringLiteral("Поиск источников изображений..."));
    message.Show();
    message.ProcessMessages();
    QList<acquisition::ScanSource> sources = acquisition::Sources();
    message.Hide();
    return sources;
}

const QString NoSources = QStringLiteral("Источники изображений не найдены.");

} // namespace

void TForm1::GetImage()
{
    if (FindSources().isEmpty()) {
        AppDialogs().ShowMessage(NoSources);
        return;
    }
    acquisition::Acquired h = acquisition::AcquireNative(this);
    // Cancelled by the user: nothing opens and nothing is said.
    if (h.Result == acquisition::Acquired::Status::Cancelled)
        return;
    if (h.Result != acquisition::Acquired::Status::Ok) {
        AppDialogs().ShowMessage(QStringLiteral("Не удалось получить изображение: %1").arg(h.Error));
        return;
    }
    QImage picture = h.Picture.convertToFormat(QImage::Format_RGB32);
    h.Free();
    TImageForm* form = CreateImgChild(QString(), true);
    form->Picture = std::move(picture);
    form->ActualSize();
}

void TForm1::SelectTwainClick()
{
    const QList<acquisition::ScanSource> sources = FindSources();
    if (sources.isEmpty()) {
        AppDialogs().ShowMessage(NoSources);
        return;
    }
    QStringList labels;
    int index = 0;
    for (const acquisition::ScanSource& s : sources) {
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
