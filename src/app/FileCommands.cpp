// The file commands of the main window: New, Open, Open-add, Save and the roads of
// the sample files. Until they are written, only OpenData (the command line's road)
// reads a sample file; the other commands do nothing.
#include "MainForm.h"

#include "statistics/StatForm.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace druvik {

void TForm1::NewFile() {}
void TForm1::NewImgFile() {}
TStatForm* TForm1::NewSttFile()
{
    return CreateSttChild(QString(), true);
}
void TForm1::Open() {}
void TForm1::OpenFile(const QString&) {}
void TForm1::OpenAdd() {}
void TForm1::OpenData(const QString& FileName)
{
    if (QFileInfo(FileName).suffix().toUpper() != QStringLiteral("DRU"))
        return;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Не удается открыть файл %1").arg(FileName).toStdString());
    const QByteArray bytes = file.readAll();
    const TSizeSample sample = DecodeDru(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    CreateSttChild(FileName, false)->SetData(sample);
}
void TForm1::MergeData(const QString&) {}
void TForm1::Save() {}
void TForm1::SaveImage(const QString&) {}
void TForm1::SaveData(const QString&) {}

} // namespace druvik
