// The file commands of the main window: New, Open, Open-add, Save and the roads of
// the sample files.
#include "MainForm.h"

#include "ImageForm.h"
#include "NewBMPForm.h"
#include "NewDlg.h"
#include "OpenDlg.h"
#include "PictureStamp.h"
#include "Program.h"
#include "SampleFiles.h"

#include "core/NumberText.h"
#include "image/MultImage.h"
#include "platform/Dialogs.h"
#include "platform/WindowFile.h"
#include "statistics/StatForm.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpression>

namespace druvik {

namespace {

const QString AllFiles = QStringLiteral("Все файлы (*.*)");

// The Open dialog's filters: all picture files, each kind of picture file, the data files.
QString MakeOpenFilter()
{
    QStringList patterns;
    QStringList filters;
    for (const PictureFileKind& kind : PictureFileKinds) {
        patterns << QStringLiteral("*") + QString::fromLatin1(kind.Ext).toLower();
        filters << QString::fromUtf8(kind.OpenFilter);
    }
    filters.prepend(QStringLiteral("Все графические файлы (%1)").arg(patterns.join(QLatin1Char(' '))));
    filters << QStringLiteral("Файлы данных Druvik 2 (*.dru)") << QStringLiteral("Файлы данных Druvik 2 (*.dat)")
            << AllFiles;
    return filters.join(QStringLiteral(";;"));
}

// The Save dialog's filters for pictures: the kinds Save writes.
QString MakeSaveImageFilter()
{
    QStringList filters;
    for (const PictureFileKind& kind : PictureFileKinds)
        if (kind.SaveFilter)
            filters << QString::fromUtf8(kind.SaveFilter);
    filters << AllFiles;
    return filters.join(QStringLiteral(";;"));
}

const QString OpenFilter = MakeOpenFilter();
const QString SaveImageFilter = MakeSaveImageFilter();

const QString SaveDataFilter = QStringList{
    QStringLiteral("Файлы данных Druvik 2 (*.dru)"),
    QStringLiteral("Текстовые файлы (*.txt)"),
    AllFiles,
}.join(QStringLiteral(";;"));

// The filter chosen last in each dialog, offered again the next time.
QString OpenDialogFilter;
QString SaveImageDialogFilter;
QString SaveDataDialogFilter;

// Largest new picture: the same room as for a picture read from a file.
constexpr qint64 MaxNewPictureBytes = qint64(1024) * 1024 * 1024;

QString NamePart(const QString& FileName)
{
    return QFileInfo(FileName).fileName();
}

// The one extension of a filter such as "JPEG файлы (*.jpg)"; empty for "*.*" or several.
QString FilterExtension(const QString& filter)
{
    static const QRegularExpression one(QStringLiteral("\\(\\*(\\.[A-Za-z0-9]+)\\)$"));
    const QRegularExpressionMatch m = one.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The filter entry whose one pattern is the extension of Name, so that the dialog shows the
// name as it stands; "Все файлы" for an extension no entry has; the last chosen entry for a
// name without an extension.
QString FilterFor(const QString& Name, const QString& Filter, const QString& Last)
{
    const QString ext = TMultImage::Extension(Name);
    if (ext.isEmpty())
        return Last;
    for (const QString& entry : Filter.split(QStringLiteral(";;")))
        if (TMultImage::Extension(FilterExtension(entry)) == ext)
            return entry;
    return AllFiles;
}

// The file Save offers: the window's own file by its full path; for a window that has none,
// the file-name part of its caption, which the dialog puts in the last folder used.
QString OfferedFile(const QWidget* form)
{
    const QString file = WindowFile(form);
    return file.isEmpty() ? NamePart(form->windowTitle()) : file;
}

// Why Save does not write a file of this name; empty for a name it writes. Pictures go to
// BMP and JPEG files, samples to ".dru" files and sample texts.
QString ImageSaveRefusal(const QString& FileName)
{
    if (const PictureFileKind* kind = TMultImage::Kind(FileName); kind && kind->SaveFilter)
        return {};
    return QStringLiteral("Рисунок не сохранен: здесь сохраняются только файлы "
                          "Windows Bitmap (*.bmp) и JPEG (*.jpg).");
}

QString DataSaveRefusal(const QString& FileName)
{
    const QString ext = TMultImage::Extension(FileName);
    if (ext == QLatin1String(".DRU") || ext == QLatin1String(".TXT"))
        return {};
    return QStringLiteral("Данные не сохранены: здесь сохраняются только файлы данных "
                          "Druvik 2 (*.dru) и текстовые файлы (*.txt).");
}

// The save dialog with its default extension: a name typed without one gets the
// extension of the chosen filter, or DefaultExt; the filter shown at first is the one of the
// offered name's extension (FilterFor). A name that Refusal refuses is told so at once; a file
// so named that exists already is replaced only when the user agrees, and is asked about only
// once it is known that it would be written. Empty when nothing is to be written.
QString AskSaveName(QWidget* parent, const QString& caption, const QString& offered, const QString& filter,
                    QString& chosenFilter, const QString& DefaultExt, QString (*Refusal)(const QString&))
{
    chosenFilter = FilterFor(offered, filter, chosenFilter);
    QString name = AppDialogs().GetSaveFileName(parent, caption, offered, filter, &chosenFilter, false);
    if (name.isEmpty())
        return {};
    if (TMultImage::Extension(name).isEmpty() && !name.endsWith(QLatin1Char('.'))) {
        QString ext = FilterExtension(chosenFilter);
        if (ext.isEmpty())
            ext = DefaultExt;
        name += ext;
    }
    if (const QString refusal = Refusal(name); !refusal.isEmpty()) {
        AppDialogs().ShowMessage(refusal);
        return {};
    }
    if (QFileInfo::exists(name) && !ConfirmReplace(name, caption))
        return {};
    return name;
}

} // namespace

// --- New ---

void TForm1::NewFile()
{
    if (AppDialogs().Exec(NewDlg) != QDialog::Accepted)
        return;
    if (NewDlg->BtnImg->isChecked())
        NewImgFile();
    else if (NewDlg->BtnStt->isChecked())
        NewSttFile();
}

void TForm1::NewImgFile()
{
    // A picture on the clipboard proposes the size; its content is not taken.
    const QImage clip = QGuiApplication::clipboard()->image();
    NewBMPForm->WidthEdit->setText(QString::number(clip.isNull() ? 0 : clip.width()));
    NewBMPForm->HeightEdit->setText(QString::number(clip.isNull() ? 0 : clip.height()));
    if (AppDialogs().Exec(NewBMPForm) != QDialog::Accepted)
        return;

    long long w = 0;
    long long h = 0;
    if (!ParseInt(NewBMPForm->WidthEdit->text().toStdString(), w)
        || !ParseInt(NewBMPForm->HeightEdit->text().toStdString(), h) || w <= 0 || h <= 0) {
        AppDialogs().ShowMessage(QStringLiteral("Размеры изображения должны быть целыми числами больше нуля."));
        return;
    }
    QImage picture;
    if (w * h <= MaxNewPictureBytes / 4)
        picture = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    if (picture.isNull()) {
        AppDialogs().ShowMessage(
            QStringLiteral("Изображение %1 × %2 слишком велико: для него не хватает памяти.").arg(w).arg(h));
        return;
    }
    picture.fill(Qt::white);

    TImageForm* form = CreateImgChild(QString(), true);
    form->Picture = std::move(picture);
    form->ActualSize();
}

TStatForm* TForm1::NewSttFile()
{
    return CreateSttChild(QString(), true);
}

// --- Open ---

void TForm1::Open()
{
    const QString name =
        AppDialogs().GetOpenFileName(this, QStringLiteral("Открыть"), QString(), OpenFilter, &OpenDialogFilter);
    if (!name.isEmpty())
        OpenFile(name);
}

void TForm1::OpenFile(const QString& FileName)
{
    const QString ext = TMultImage::Extension(FileName);
    if (TMultImage::CanLoad(FileName)) {
        // The window appears only with a picture that could be read.
        QImage picture;
        TMultImage MultImage;
        if (!MultImage.LoadPicture(FileName, picture))
            return;
        TImageForm* form = CreateImgChild(FileName, false);
        SetWindowFile(form, FileName);
        form->Picture = std::move(picture);
        form->ActualSize();
    } else if (ext == QLatin1String(".DRU")) {
        if (AppDialogs().Exec(OpenDlg) != QDialog::Accepted)
            return;
        if (OpenDlg->RadioButton1->isChecked())
            OpenData(FileName);
        else if (OpenDlg->RadioButton2->isChecked())
            MergeData(FileName);
    } else if (ext == QLatin1String(".DAT")) {
        AppDialogs().ShowMessage(QStringLiteral("Файлы \"%1\" не читаются: открываются файлы данных Druvik 2 (*.dru).")
                                     .arg(ext.toLower()));
    } else {
        AppDialogs().ShowMessage(ext.isEmpty()
                                     ? QStringLiteral("Файлы без расширения не открываются.")
                                     : QStringLiteral("Файлы с расширением \"%1\" не открываются.").arg(ext));
    }
}

void TForm1::OpenAdd()
{
    const QStringList names = AppDialogs().GetOpenFileNames(this, QStringLiteral("Открыть"), QString(), OpenFilter,
                                                            &OpenDialogFilter);
    if (names.isEmpty())
        return;
    if (TMultImage::Extension(names.first()) != QLatin1String(".DRU")) {
        AppDialogs().ShowMessage(
            QStringLiteral("Объединяются только файлы данных Druvik 2 (*.dru): первый из выбранных файлов, %1, "
                           "не такой.")
                .arg(NamePart(names.first())));
        return;
    }
    // Every further file goes into the window the first one opened, whichever window is active.
    QPointer<TStatForm> target = OpenData(names.first());
    for (qsizetype i = 1; i < names.size() && target; ++i)
        MergeDataInto(target, names[i]);
}

TStatForm* TForm1::OpenData(const QString& FileName)
{
    if (TMultImage::Extension(FileName) != QLatin1String(".DRU"))
        return nullptr;
    TSizeSample sample;
    try {
        sample = ReadDruFile(FileName);
    } catch (const SampleFileError& e) {
        AppDialogs().ShowMessage(e.Message());
        return nullptr;
    }
    TStatForm* form = CreateSttChild(FileName, false);
    SetWindowFile(form, FileName);
    form->SetData(sample);
    return form;
}

void TForm1::MergeData(const QString& FileName)
{
    if (TMultImage::Extension(FileName) != QLatin1String(".DRU"))
        return;
    TStatForm* target = SttActive ? ActiveStatForm() : nullptr;
    if (!target) {
        AppDialogs().ShowMessage(QStringLiteral("Данные дописываются в активное окно данных, а его нет."));
        return;
    }
    MergeDataInto(target, FileName);
}

void TForm1::MergeDataInto(TStatForm* Target, const QString& FileName)
{
    if (TMultImage::Extension(FileName) != QLatin1String(".DRU"))
        return;
    TSizeSample added;
    try {
        added = ReadDruFile(FileName);
    } catch (const SampleFileError& e) {
        AppDialogs().ShowMessage(e.Message());
        return;
    }
    TSizeSample sample;
    Target->GetData(sample);
    const int appended = AppendSample(sample, added);
    Target->SetData(sample);
    if (appended < added.Count)
        AppDialogs().ShowMessage(QStringLiteral("В окне помещается не более %1 значений: из файла %2 дописаны %3 "
                                                "значений из %4.")
                                     .arg(MaxSampleEntries)
                                     .arg(NamePart(FileName))
                                     .arg(appended)
                                     .arg(added.Count));
}

// --- Save ---

void TForm1::Save()
{
    if (ImgActive) {
        TImageForm* form = ActiveImageForm();
        if (!form)
            return;
        const QString name = AskSaveName(this, QStringLiteral("Сохранить файл изображения"),
                                         OfferedFile(form), SaveImageFilter, SaveImageDialogFilter,
                                         QStringLiteral(".bmp"), ImageSaveRefusal);
        if (!name.isEmpty())
            SaveImage(name);
    } else if (SttActive) {
        TStatForm* form = ActiveStatForm();
        if (!form)
            return;
        const QString name = AskSaveName(this, QStringLiteral("Сохранить файл данных"),
                                         OfferedFile(form), SaveDataFilter, SaveDataDialogFilter,
                                         QStringLiteral(".dru"), DataSaveRefusal);
        if (!name.isEmpty())
            SaveData(name);
    }
}

void TForm1::SaveImage(const QString& FileName)
{
    TImageForm* form = ActiveImageForm();
    if (!form)
        return;
    if (const QString refusal = ImageSaveRefusal(FileName); !refusal.isEmpty()) {
        AppDialogs().ShowMessage(refusal);
        return;
    }
    // The stamp goes into the file only; the window keeps its picture.
    QImage picture = form->Picture;
    if (form->CheckBoxSave->isChecked()) {
        QString date = form->LabelDate->text();
        if (date.isEmpty()) // the label fills at the window's first second
            date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
        picture = StampedPicture(picture, form->CalibratePicture, date, NamePart(FileName));
    }
    TMultImage MultImage;
    if (!MultImage.SavePicture(FileName, picture))
        return;
    form->setWindowTitle(FileName);
    SetWindowFile(form, FileName);
}

void TForm1::SaveData(const QString& FileName)
{
    TStatForm* form = ActiveStatForm();
    if (!form)
        return;
    if (const QString refusal = DataSaveRefusal(FileName); !refusal.isEmpty()) {
        AppDialogs().ShowMessage(refusal);
        return;
    }
    TSizeSample sample;
    form->GetData(sample);
    try {
        if (TMultImage::Extension(FileName) == QLatin1String(".DRU"))
            WriteDruFile(FileName, sample);
        else
            WriteSampleTextFile(FileName, sample);
    } catch (const SampleFileError& e) {
        AppDialogs().ShowMessage(e.Message());
        return;
    }
    form->setWindowTitle(FileName);
    SetWindowFile(form, FileName);
}

} // namespace druvik
