// The file commands of the main window: New, Open, Open-add and Save, with their
// dialogs answered by script.
#include "app/ImageForm.h"
#include "app/MainForm.h"
#include "app/NewBMPForm.h"
#include "app/NewDlg.h"
#include "app/OpenDlg.h"
#include "app/Program.h"
#include "image/MultImage.h"
#include "statistics/StatForm.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace druvik {
namespace {

// Records what the save dialogs were given, and can act when a message is shown. With
// realFileDialogs the file dialogs are the program's real ones, which the test drives.
class RecordingDialogs : public test::ScriptedDialogs {
public:
    QStringList saveCaptions;
    QStringList saveOffered;
    QStringList saveFilters; // the filter each save dialog was to show at first
    std::function<void()> onMessage;
    bool realFileDialogs = false;
    QString chosenFilter; // when set, the filter the scripted user chooses in a save dialog

    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                            QString* selected, bool askOverwrite) override
    {
        saveCaptions << caption;
        saveOffered << dir;
        saveFilters << (selected ? *selected : QString());
        if (realFileDialogs)
            return PlatformDialogs().GetSaveFileName(parent, caption, dir, filter, selected, askOverwrite);
        if (selected && !chosenFilter.isEmpty())
            *selected = chosenFilter;
        return ScriptedDialogs::GetSaveFileName(parent, caption, dir, filter, selected, askOverwrite);
    }
    // With the real file dialogs, the question before a file is replaced is a real one too.
    int MessageBox(const QString& text, const QString& caption, Icon icon, int buttonSet,
                   int defaultButton = 0) override
    {
        if (realFileDialogs)
            return PlatformDialogs().MessageBox(text, caption, icon, buttonSet, defaultButton);
        return ScriptedDialogs::MessageBox(text, caption, icon, buttonSet, defaultButton);
    }
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                            QString* selected) override
    {
        if (realFileDialogs)
            return PlatformDialogs().GetOpenFileName(parent, caption, dir, filter, selected);
        return ScriptedDialogs::GetOpenFileName(parent, caption, dir, filter, selected);
    }
    void ShowMessage(const QString& text) override
    {
        ScriptedDialogs::ShowMessage(text);
        if (onMessage)
            onMessage();
    }
};

// An answer of a modal dialog: Accepted after setting its controls.
template <class D>
std::function<int(QDialog*)> Accept(std::function<void(D*)> set)
{
    return [set](QDialog* d) {
        set(static_cast<D*>(d));
        return int(QDialog::Accepted);
    };
}

QString Fixture(const char* name)
{
    return test::DataPath(QStringLiteral("files/") + QLatin1String(name));
}

TSizeSample DataOf(TStatForm* form)
{
    TSizeSample s;
    form->GetData(s);
    return s;
}

TSizeSample Sample(std::initializer_list<std::pair<double, uint16_t>> entries)
{
    TSizeSample s;
    for (const auto& [v, c] : entries) {
        ++s.Count;
        s.Values[s.Count] = v;
        s.Counts[s.Count] = c;
    }
    return s;
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FileCommandsTest : public ::testing::Test {
protected:
    FileCommandsTest() { SetAppDialogs(&dialogs); }
    ~FileCommandsTest() override
    {
        program.reset();
        SetAppDialogs(nullptr);
    }

    void SetUp() override
    {
        ForgetFileDialogFolder();
        QGuiApplication::clipboard()->clear();
        program = std::make_unique<Program>(QStringList{});
        form = program->MainForm();
        form->show();
    }

    int Windows() const { return int(form->MdiArea->subWindowList().size()); }
    TStatForm* ActiveStat() const { return form->ActiveStatForm(); }
    TImageForm* ActiveImage() const { return form->ActiveImageForm(); }

    // A statistics window holding a sample, the active child.
    TStatForm* StatWindow(const TSizeSample& s)
    {
        TStatForm* w = form->NewSttFile();
        w->SetData(s);
        return w;
    }
    TImageForm* ImageWindow(const QImage& picture)
    {
        TImageForm* w = form->CreateImgChild(QString(), true);
        w->Picture = picture;
        w->ActualSize();
        return w;
    }
    // Answers the next "Файл данных" choice: Open (true) or append (false).
    void ChooseOpen(bool open)
    {
        dialogs.execs.push_back(Accept<TOpenDlg>([open](TOpenDlg* d) {
            (open ? d->RadioButton1 : d->RadioButton2)->setChecked(true);
        }));
    }

    RecordingDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<Program> program;
    TForm1* form = nullptr;
};

TEST_F(FileCommandsTest, OpenDataReadsWholeAndShortFilesIntoNewWindows)
{
    // 80016 bytes whose Count is 7: seven of its eight stored entries.
    TStatForm* whole = form->OpenData(Fixture("whole7.dru"));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->windowTitle(), Fixture("whole7.dru"));
    EXPECT_EQ(ActiveStat(), whole);
    TSizeSample s = DataOf(whole);
    ASSERT_EQ(s.Count, 7);
    EXPECT_EQ(s.Values[5].value(), 12.5);
    EXPECT_EQ(s.Counts[7], 7);

    // 16 + 8 * 3 bytes: three entries.
    TStatForm* three = form->OpenData(Fixture("three.dru"));
    ASSERT_NE(three, nullptr);
    s = DataOf(three);
    ASSERT_EQ(s.Count, 3);
    EXPECT_EQ(s.Values[1].value(), 12.5);
    EXPECT_EQ(s.Counts[1], 4);
    EXPECT_EQ(s.Values[3].value(), 3.0);
    EXPECT_EQ(s.Counts[3], 1);
    EXPECT_EQ(Windows(), 2);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(FileCommandsTest, SampleFilesThatCannotBeReadOpenNoWindow)
{
    const QString tooLong = dir.filePath("long.dru");
    test::PutFile(tooLong, QByteArray(80017, '\0'));
    QDir(dir.path()).mkdir("folder.dru");
    // A copy of a whole file that stopped one byte short.
    const QString cut = dir.filePath("cut.dru");
    test::PutFile(cut, Contents(Fixture("whole7.dru")).chopped(1));
    const QString cases[] = {Fixture("short15.dru"), dir.filePath("missing.dru"), tooLong, dir.filePath("folder.dru"),
                             cut};
    for (const QString& name : cases) {
        dialogs.messages.clear();
        EXPECT_EQ(form->OpenData(name), nullptr) << name.toStdString();
        EXPECT_EQ(dialogs.messages.size(), 1) << name.toStdString();
        EXPECT_TRUE(dialogs.messages.value(0).contains(QFileInfo(name).fileName()))
            << dialogs.messages.value(0).toStdString();
    }
    EXPECT_EQ(Windows(), 0);

    // Other extensions are passed over without a word (the command line's road).
    dialogs.messages.clear();
    EXPECT_EQ(form->OpenData(Fixture("../pcx/rgb24_7x5.pcx")), nullptr);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(Windows(), 0);
}

TEST_F(FileCommandsTest, OpenOfASampleFileOpensOrAppends)
{
    dialogs.openNames.push_back(Fixture("three.dru"));
    ChooseOpen(true);
    form->Open();
    ASSERT_EQ(Windows(), 1);
    TStatForm* w = ActiveStat();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), Fixture("three.dru"));

    // "Дописать": into the active statistics window, which keeps its caption.
    dialogs.openNames.push_back(Fixture("whole7.dru"));
    ChooseOpen(false);
    form->Open();
    EXPECT_EQ(Windows(), 1);
    const TSizeSample s = DataOf(w);
    ASSERT_EQ(s.Count, 10);
    EXPECT_EQ(s.Values[3].value(), 3.0);
    EXPECT_EQ(s.Values[4].value(), 1.0);
    EXPECT_EQ(s.Counts[10], 7);
    EXPECT_EQ(w->windowTitle(), Fixture("three.dru"));

    // Cancel of the choice: nothing.
    dialogs.openNames.push_back(Fixture("three.dru"));
    form->Open();
    EXPECT_EQ(DataOf(w).Count, 10);
    EXPECT_EQ(Windows(), 1);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(FileCommandsTest, AppendingWithAPictureWindowActiveChangesNothing)
{
    TStatForm* stat = StatWindow(Sample({{1, 1}}));
    ImageWindow(test::Pattern(4, 4));
    ASSERT_TRUE(form->ImgActive);
    dialogs.openNames.push_back(Fixture("three.dru"));
    ChooseOpen(false);
    form->Open();
    EXPECT_EQ(DataOf(stat).Count, 1);
    EXPECT_EQ(Windows(), 2);
    EXPECT_EQ(dialogs.messages.size(), 1); // told there is no statistics window to append to
}

TEST_F(FileCommandsTest, AppendingStopsAtTenThousandEntriesAndSaysSo)
{
    TSizeSample big;
    big.Count = 9999;
    for (int i = 1; i <= 9999; ++i) {
        big.Values[i] = 2;
        big.Counts[i] = 1;
    }
    TStatForm* w = StatWindow(big);
    form->MergeData(Fixture("three.dru"));
    const TSizeSample s = DataOf(w);
    ASSERT_EQ(s.Count, 10000);
    EXPECT_EQ(s.Values[10000].value(), 12.5);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(FileCommandsTest, OpenAddJoinsEveryFileIntoTheWindowOfTheFirst)
{
    TStatForm* other = StatWindow(Sample({{9, 9}}));
    // A failing file in the middle shows a message; meanwhile another window becomes active.
    dialogs.onMessage = [&] {
        for (QMdiSubWindow* sub : form->MdiArea->subWindowList())
            if (sub->widget() == other)
                form->MdiArea->setActiveSubWindow(sub);
    };
    dialogs.openNames.push_back(
        QStringList{Fixture("three.dru"), Fixture("short15.dru"), Fixture("whole7.dru"), Fixture("three.dru")}.join(
            ';'));
    form->OpenAdd();

    ASSERT_EQ(Windows(), 2);
    EXPECT_EQ(dialogs.messages.size(), 1);
    TStatForm* joined = nullptr;
    for (QMdiSubWindow* sub : form->MdiArea->subWindowList())
        if (sub->widget() != other)
            joined = qobject_cast<TStatForm*>(sub->widget());
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->windowTitle(), Fixture("three.dru"));
    const TSizeSample s = DataOf(joined);
    ASSERT_EQ(s.Count, 3 + 7 + 3);
    EXPECT_EQ(s.Values[4].value(), 1.0);   // the first of whole7.dru
    EXPECT_EQ(s.Values[11].value(), 12.5); // three.dru again
    EXPECT_EQ(s.Counts[13], 1);
    EXPECT_EQ(DataOf(other).Count, 1);
}

TEST_F(FileCommandsTest, OpenAddWhoseFirstFileOpensNothingMergesNothing)
{
    TStatForm* active = StatWindow(Sample({{9, 9}}));
    for (const QString& first : {Fixture("../pcx/rgb24_7x5.pcx"), Fixture("short15.dru")}) {
        dialogs.messages.clear();
        dialogs.openNames.push_back(first + ";" + Fixture("three.dru"));
        form->OpenAdd();
        EXPECT_EQ(Windows(), 1) << first.toStdString();
        EXPECT_EQ(DataOf(active).Count, 1) << first.toStdString();
        EXPECT_EQ(dialogs.messages.size(), 1) << first.toStdString();
    }
    // Cancel: nothing.
    form->OpenAdd();
    EXPECT_EQ(Windows(), 1);
}

TEST_F(FileCommandsTest, OpenOfAPictureFileShowsItAtItsOwnSize)
{
    const QString bmp = dir.filePath("grain.bmp");
    ASSERT_TRUE(test::Pattern(7, 5).save(bmp));
    dialogs.openNames.push_back(bmp);
    form->Open();
    ASSERT_EQ(Windows(), 1);
    TImageForm* w = ActiveImage();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), bmp);
    EXPECT_EQ(w->Picture.format(), QImage::Format_RGB32);
    EXPECT_EQ(w->Picture, test::Pattern(7, 5));
    EXPECT_EQ(w->Image->size(), QSize(7, 5));

    // The program's own PCX files open the same way.
    form->OpenFile(Fixture("../pcx/rgb24_7x5.pcx"));
    ASSERT_EQ(Windows(), 2);
    EXPECT_EQ(ActiveImage()->Picture.size(), QSize(7, 5));
}

TEST_F(FileCommandsTest, PictureFilesThatCannotBeReadOpenNoWindow)
{
    TImageForm* before = ImageWindow(test::Pattern(3, 3));
    const QString broken = dir.filePath("broken.png");
    test::PutFile(broken, "this is no picture");
    const QString cases[] = {dir.filePath("missing.bmp"), broken, dir.filePath("notes.xyz"), dir.filePath("old.dat")};
    for (const QString& name : cases) {
        dialogs.messages.clear();
        form->OpenFile(name);
        EXPECT_EQ(Windows(), 1) << name.toStdString();
        EXPECT_EQ(dialogs.messages.size(), 1) << name.toStdString();
        if (name == cases[0]) {
            EXPECT_EQ(dialogs.messages.value(0), QStringLiteral("Файл не найден!"));
        }
    }
    EXPECT_EQ(ActiveImage(), before);
    EXPECT_EQ(before->Picture, test::Pattern(3, 3));
}

TEST_F(FileCommandsTest, SaveDataWritesDruAndTextAndRenamesOnlyAfterAWholeWrite)
{
    TStatForm* w = StatWindow(Sample({{12.5, 4}, {0.125, 2}, {3, 1}}));
    const QString dru = dir.filePath("a.dru");
    form->SaveData(dru);
    EXPECT_EQ(w->windowTitle(), dru);
    EXPECT_EQ(Contents(dru).size(), 80016);
    TStatForm* back = form->OpenData(dru);
    ASSERT_NE(back, nullptr);
    const TSizeSample s = DataOf(back);
    ASSERT_EQ(s.Count, 3);
    EXPECT_EQ(s.Values[2].value(), 0.125);
    EXPECT_EQ(s.Counts[1], 4);
    back->parentWidget()->close();
    ASSERT_EQ(ActiveStat(), w);

    const QString txt = dir.filePath("a.TXT");
    form->SaveData(txt);
    EXPECT_EQ(Contents(txt), QByteArray("12,5\t4\r\n0,125\t2\r\n3\t1\r\n"));
    EXPECT_EQ(w->windowTitle(), txt);
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // An extension that is not written: told so, nothing written, the name stays.
    const QString csv = dir.filePath("a.csv");
    form->SaveData(csv);
    EXPECT_FALSE(QFile::exists(csv));
    EXPECT_EQ(w->windowTitle(), txt);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("*.dru") && dialogs.messages[0].contains("*.txt"));

    // A file that cannot be written: told so, the name stays.
    dialogs.messages.clear();
    form->SaveData(dir.filePath("no/such/folder/b.dru"));
    EXPECT_EQ(w->windowTitle(), txt);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(FileCommandsTest, SaveImageWritesBmpAndJpgOnly)
{
    TImageForm* w = ImageWindow(test::Pattern(8, 6));
    const QString bmp = dir.filePath("p.bmp");
    form->SaveImage(bmp);
    EXPECT_EQ(w->windowTitle(), bmp);
    QImage written(bmp);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(8, 6));

    const QString jpg = dir.filePath("p.Jpg");
    form->SaveImage(jpg); // the quality box is cancelled: 100
    EXPECT_EQ(w->windowTitle(), jpg);
    EXPECT_EQ(QImage(jpg).size(), QSize(8, 6));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // PNG is written by the picture loader elsewhere, but not by Save: told so.
    const QString png = dir.filePath("p.png");
    form->SaveImage(png);
    EXPECT_FALSE(QFile::exists(png));
    EXPECT_EQ(w->windowTitle(), jpg);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("*.bmp") && dialogs.messages[0].contains("*.jpg"));

    dialogs.messages.clear();
    form->SaveImage(dir.filePath("no/such/folder/p.bmp"));
    EXPECT_EQ(w->windowTitle(), jpg);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(FileCommandsTest, SaveOffersTheCaptionsFileNameAndAddsTheDefaultExtension)
{
    TStatForm* stat = form->OpenData(Fixture("three.dru"));
    ASSERT_NE(stat, nullptr);
    dialogs.saveNames.push_back(dir.filePath("out"));
    form->Save();
    ASSERT_EQ(dialogs.saveOffered.size(), 1);
    // The window came from a file: that file, by its full path.
    EXPECT_EQ(dialogs.saveOffered[0], Fixture("three.dru"));
    EXPECT_EQ(dialogs.saveCaptions[0], QStringLiteral("Сохранить файл данных"));
    EXPECT_EQ(stat->windowTitle(), dir.filePath("out.dru"));
    EXPECT_EQ(Contents(dir.filePath("out.dru")).size(), 80016);

    ImageWindow(test::Pattern(4, 3));
    dialogs.saveNames.push_back(dir.filePath("pic"));
    form->Save();
    EXPECT_EQ(dialogs.saveOffered.value(1), QStringLiteral("Image1.bmp"));
    EXPECT_EQ(dialogs.saveCaptions.value(1), QStringLiteral("Сохранить файл изображения"));
    EXPECT_EQ(QImage(dir.filePath("pic.bmp")).size(), QSize(4, 3));
    EXPECT_EQ(ActiveImage()->windowTitle(), dir.filePath("pic.bmp"));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // Cancelled: nothing.
    form->Save();
    EXPECT_EQ(ActiveImage()->windowTitle(), dir.filePath("pic.bmp"));
}

TEST_F(FileCommandsTest, SaveAsksBeforeReplacingAFileNamedByTheDefaultExtension)
{
    TStatForm* stat = StatWindow(Sample({{1, 1}}));
    const QString existing = dir.filePath("kept.dru");
    test::PutFile(existing, "old");
    dialogs.saveNames.push_back(dir.filePath("kept"));
    dialogs.buttons.push_back(Dialogs::No);
    form->Save();
    EXPECT_EQ(Contents(existing), QByteArray("old"));
    EXPECT_EQ(stat->windowTitle(), QStringLiteral("Stat1.dru"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("kept.dru"));

    dialogs.saveNames.push_back(dir.filePath("kept"));
    dialogs.buttons.push_back(Dialogs::Yes);
    form->Save();
    EXPECT_EQ(Contents(existing).size(), 80016);
    EXPECT_EQ(stat->windowTitle(), existing);
}

TEST_F(FileCommandsTest, NewMakesAnEmptySampleOrAWhitePictureSizedFromTheClipboard)
{
    dialogs.execs.push_back(Accept<TNewDlg>([](TNewDlg* d) { d->BtnStt->setChecked(true); }));
    form->NewFile();
    ASSERT_NE(ActiveStat(), nullptr);
    EXPECT_EQ(ActiveStat()->windowTitle(), QStringLiteral("Stat1.dru"));
    EXPECT_EQ(DataOf(ActiveStat()).Count, 0);

    QGuiApplication::clipboard()->setImage(test::Pattern(640, 480));
    QString proposed;
    dialogs.execs.push_back(Accept<TNewDlg>([](TNewDlg* d) { d->BtnImg->setChecked(true); }));
    dialogs.execs.push_back(Accept<TNewBMPForm>([&](TNewBMPForm* d) {
        proposed = d->WidthEdit->text() + "x" + d->HeightEdit->text();
        d->WidthEdit->setText("30");
        d->HeightEdit->setText(" 20");
    }));
    form->NewFile();
    EXPECT_EQ(proposed, QStringLiteral("640x480"));
    TImageForm* w = ActiveImage();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Image1.bmp"));
    QImage white(30, 20, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(w->Picture, white);
    EXPECT_EQ(w->Image->size(), QSize(30, 20));

    // An empty clipboard proposes 0 by 0; Cancel ends the command.
    QGuiApplication::clipboard()->clear();
    dialogs.execs.push_back([&](QDialog* d) {
        auto* b = static_cast<TNewBMPForm*>(d);
        proposed = b->WidthEdit->text() + "x" + b->HeightEdit->text();
        return int(QDialog::Rejected);
    });
    form->NewImgFile();
    EXPECT_EQ(proposed, QStringLiteral("0x0"));
    EXPECT_EQ(Windows(), 2);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(FileCommandsTest, NewPictureSizesThatCannotBeMadeAreRefused)
{
    const std::pair<const char*, const char*> sizes[] = {
        {"0", "0"}, {"0", "5"}, {"-3", "5"}, {"abc", "5"}, {"5", ""}, {"2,5", "5"}, {"100000", "100000"},
        {"2147483647", "2"},
    };
    for (const auto& [w, h] : sizes) {
        dialogs.messages.clear();
        dialogs.execs.push_back(Accept<TNewBMPForm>([w = w, h = h](TNewBMPForm* d) {
            d->WidthEdit->setText(w);
            d->HeightEdit->setText(h);
        }));
        form->NewImgFile();
        EXPECT_EQ(Windows(), 0) << w << " x " << h;
        EXPECT_EQ(dialogs.messages.size(), 1) << w << " x " << h;
    }
}


TEST_F(FileCommandsTest, TheStampGoesIntoTheSavedFileOnlyAtThePicturesOwnFoot)
{
    QImage dark(420, 60, QImage::Format_RGB32);
    dark.fill(qRgb(0, 0, 64));
    TImageForm* w = ImageWindow(dark);
    ASSERT_TRUE(w->CheckBoxSave->isChecked());
    w->LabelDate->setText(QStringLiteral("16.12.2026"));
    w->DrawCalibrate();
    const QImage bar = w->CalibratePicture;
    ASSERT_EQ(bar.size(), QSize(200, 20));
    // Shown at twice its size: the stamp still goes by the picture's own height.
    w->ZoomIn();
    ASSERT_EQ(w->Image->height(), 120);

    const QString bmp = dir.filePath("stamped.bmp");
    form->SaveImage(bmp);
    form->SaveImage(bmp); // twice: still one stamp, the working picture is never touched
    EXPECT_EQ(w->Picture, dark);
    const QImage saved = QImage(bmp).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), QSize(420, 60));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(saved.pixel(x, 40 + y), bar.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(saved.copy(0, 0, 420, 40), dark.copy(0, 0, 420, 40));
    // The date and the name read black on white over the dark picture.
    int white = 0;
    int dark_ = 0;
    for (int y = 43; y < 60; ++y)
        for (int x = 220; x < 360; ++x) {
            const QRgb p = saved.pixel(x, y);
            white += p == qRgb(255, 255, 255);
            dark_ += qRed(p) < 128 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p); // grey strokes
        }
    EXPECT_GT(white, 300);
    EXPECT_GT(dark_, 30);

    // Without the check mark the file is the picture itself.
    w->CheckBoxSave->setChecked(false);
    const QString plain = dir.filePath("plain.bmp");
    form->SaveImage(plain);
    EXPECT_EQ(QImage(plain).convertToFormat(QImage::Format_RGB32), dark);
}

TEST_F(FileCommandsTest, SaveOffersTheWindowsOwnFileUnderTheFilterOfItsExtension)
{
    const QString jpg = dir.filePath("photo.jpg");
    const QString gif = dir.filePath("anim.gif");
    ASSERT_TRUE(test::Pattern(6, 4).save(jpg));
    ASSERT_TRUE(TMultImage().SavePicture(gif, test::Pattern(6, 4)));
    // A filter the user chose before is not shown for a name of another extension.
    ImageWindow(test::Pattern(2, 2));
    dialogs.saveNames.push_back(dir.filePath("first.jpg"));
    dialogs.chosenFilter = QStringLiteral("JPEG файлы (*.jpg)");
    form->Save();
    dialogs.chosenFilter.clear();
    ASSERT_EQ(dialogs.saveFilters.size(), 1);
    EXPECT_EQ(dialogs.saveOffered[0], QStringLiteral("Image1.bmp"));
    EXPECT_EQ(dialogs.saveFilters[0], QStringLiteral("Windows Bitmap файлы (*.bmp)"));
    ASSERT_TRUE(QFile::exists(dir.filePath("first.jpg")));

    struct Case {
        std::function<void()> make; // makes the active window
        QString offered;
        QString filter;
    };
    const Case cases[] = {
        {[&] { ImageWindow(test::Pattern(2, 2)); }, QStringLiteral("Image2.bmp"),
         QStringLiteral("Windows Bitmap файлы (*.bmp)")},
        {[&] { form->OpenFile(jpg); }, jpg, QStringLiteral("JPEG файлы (*.jpg)")},
        {[&] { form->OpenFile(gif); }, gif, QStringLiteral("Все файлы (*.*)")},
        {[&] { form->OpenData(Fixture("three.dru")); }, Fixture("three.dru"),
         QStringLiteral("Файлы данных Druvik 2 (*.dru)")},
        {[&] { StatWindow(Sample({{1, 1}}))->setWindowTitle(QStringLiteral("Stat7.dru")); },
         QStringLiteral("Stat7.dru"), QStringLiteral("Файлы данных Druvik 2 (*.dru)")},
        {[&] {
             StatWindow(Sample({{1, 1}}));
             form->SaveData(dir.filePath("sample.TXT"));
         },
         dir.filePath("sample.TXT"), QStringLiteral("Текстовые файлы (*.txt)")},
        {[&] {
             ImageWindow(test::Pattern(2, 2));
             form->SaveImage(dir.filePath("saved.jpg"));
         },
         dir.filePath("saved.jpg"), QStringLiteral("JPEG файлы (*.jpg)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered.toStdString());
        c.make();
        const qsizetype before = dialogs.saveOffered.size();
        form->Save(); // cancelled
        ASSERT_EQ(dialogs.saveOffered.size(), before + 1);
        EXPECT_EQ(dialogs.saveOffered.last(), c.offered);
        EXPECT_EQ(dialogs.saveFilters.last(), c.filter);
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST(FileDialogStart, TheLastFolderChosenThenTheWorkingFolder)
{
    ForgetFileDialogFolder();
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(FileDialogStart(QString()), cwd);
    EXPECT_EQ(FileDialogStart(QStringLiteral("Image1.bmp")), QDir(cwd).filePath("Image1.bmp"));
    NoteFileDialogChoice(QStringLiteral("/data/run 3/grain.bmp"));
    EXPECT_EQ(FileDialogStart(QString()), QStringLiteral("/data/run 3"));
    EXPECT_EQ(FileDialogStart(QStringLiteral("Stat2.dru")), QStringLiteral("/data/run 3/Stat2.dru"));
    // A file offered with its folder opens there.
    EXPECT_EQ(FileDialogStart(QStringLiteral("/elsewhere/a.jpg")), QStringLiteral("/elsewhere/a.jpg"));
    EXPECT_EQ(FileDialogStart(QStringLiteral("sub/a.jpg")), QDir(cwd).filePath("sub/a.jpg"));
    ForgetFileDialogFolder();
    EXPECT_EQ(FileDialogStart(QString()), cwd);
}

// Answers the modal windows that appear, one step each, in order: each step waits for the
// modal window of its kind, then acts on it once the event loop is free. Steps left over
// after the time allowed are failures, and every modal window is closed so no test hangs.
class ModalScript {
public:
    struct Step {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };

    explicit ModalScript(std::deque<Step> Steps) : FSteps(std::move(Steps))
    {
        FClock.start();
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(10);
    }
    ~ModalScript() { EXPECT_TRUE(FSteps.empty()) << FSteps.size() << " modal windows did not appear"; }

private:
    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (FClock.elapsed() > 20000) {
            if (!FSteps.empty())
                ADD_FAILURE() << "the modal windows did not go as the script says";
            FSteps.clear();
            while (QWidget* w = QApplication::activeModalWidget()) {
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
                else
                    w->close();
                QCoreApplication::processEvents();
            }
            return;
        }
        if (FSteps.empty() || !modal || !modal->isVisible() || modal == FActed || !FSteps.front().matches(modal))
            return;
        FActed = modal;
        auto act = FSteps.front().act;
        FSteps.pop_front();
        // Acting may open a nested modal window; the timer goes on ticking in its loop.
        QTimer::singleShot(0, modal, [act, modal] { act(modal); });
    }

    std::deque<Step> FSteps;
    QTimer FTimer;
    QElapsedTimer FClock;
    QPointer<QWidget> FActed;
};

// What a file dialog showed: its folder, the name in its line, its filter.
struct SeenDialog {
    QString folder, name, filter;
    bool operator==(const SeenDialog&) const = default;
};

void PrintTo(const SeenDialog& d, std::ostream* os)
{
    *os << "{" << d.folder.toStdString() << " | " << d.name.toStdString() << " | " << d.filter.toStdString() << "}";
}

// A step for a file dialog: notes its folder, the name in its line and its filter, then
// puts typed in the line (when not empty) and presses Enter, as the user does.
ModalScript::Step FileDialogStep(SeenDialog& seen, const QString& typed = QString())
{
    return {[](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
            [&seen, typed](QWidget* w) {
                auto* d = static_cast<QFileDialog*>(w);
                auto* line = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!line) {
                    ADD_FAILURE() << "no line for the file name: not Qt's own dialog";
                    d->reject();
                    return;
                }
                seen = {d->directory().absolutePath(), line->text(), d->selectedNameFilter()};
                if (!typed.isEmpty())
                    line->setText(typed);
                QTest::keyClick(line, Qt::Key_Return);
            }};
}

// A step for the question before a file is replaced: notes its text and answers Yes, which
// is not what Enter would answer.
ModalScript::Step ReplaceStep(QString& text)
{
    return {[](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
            [&text](QWidget* w) {
                auto* box = static_cast<QMessageBox*>(w);
                text = box->text();
                EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
                box->button(QMessageBox::Yes)->click();
            }};
}

class RealFileDialogsTest : public FileCommandsTest {
protected:
    void SetUp() override
    {
        FileCommandsTest::SetUp();
        dialogs.realFileDialogs = true;
        // The program runs in a folder of its own, away from the user's files.
        ASSERT_TRUE(QDir(dir.path()).mkpath("work"));
        previous = QDir::currentPath();
        QDir::setCurrent(dir.filePath("work"));
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        ForgetFileDialogFolder();
    }
    QStringList WorkFolder() const { return QDir(dir.filePath("work")).entryList(QDir::Files); }
    // Save through the real dialog: typed (when not empty) put in its line, then Enter; with
    // question, the question before replacing the file is answered Yes and its text kept.
    SeenDialog SaveWithEnter(const QString& typed = QString(), QString* question = nullptr)
    {
        SeenDialog seen;
        std::deque<ModalScript::Step> steps{FileDialogStep(seen, typed)};
        if (question)
            steps.push_back(ReplaceStep(*question));
        ModalScript script(std::move(steps));
        form->Save();
        return seen;
    }

    QString previous;
};

TEST_F(RealFileDialogsTest, SaveAndEnterWritesTheFileTheWindowCameFrom)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("files"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("out6"));
    const QString photo = dir.filePath("files/photo.jpg");
    ASSERT_TRUE(test::Pattern(9, 7).save(photo, "JPEG"));

    // Open: the first dialog of the run opens in the working folder.
    SeenDialog open;
    {
        ModalScript script({FileDialogStep(open, photo)});
        form->Open();
    }
    EXPECT_EQ(open.folder, dir.filePath("work"));
    ASSERT_NE(ActiveImage(), nullptr);
    EXPECT_EQ(ActiveImage()->windowTitle(), photo);

    // Save as out6/a.jpg: the dialog offers the photo where it lies, under the JPEG filter.
    const QString a = dir.filePath("out6/a.jpg");
    const QString jpegFilter = QStringLiteral("JPEG файлы (*.jpg)");
    EXPECT_EQ(SaveWithEnter(a), (SeenDialog{dir.filePath("files"), "photo.jpg", jpegFilter}));
    ASSERT_TRUE(QFile::exists(a));
    EXPECT_EQ(ActiveImage()->windowTitle(), a);

    // Save again and Enter: the same file, after the question whether to replace it.
    {
        QFile old(a);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    }
    const QDateTime before = QFileInfo(a).lastModified();
    QString question;
    EXPECT_EQ(SaveWithEnter(QString(), &question), (SeenDialog{dir.filePath("out6"), "a.jpg", jpegFilter}));
    EXPECT_TRUE(question.contains(QStringLiteral("a.jpg"))) << question.toStdString();
    EXPECT_GT(QFileInfo(a).lastModified(), before);
    EXPECT_EQ(QImage(a).size(), QSize(9, 7));
    EXPECT_EQ(ActiveImage()->windowTitle(), a);
    EXPECT_EQ(QDir(dir.filePath("out6")).entryList(QDir::Files), QStringList{QStringLiteral("a.jpg")});
    EXPECT_TRUE(WorkFolder().isEmpty()) << WorkFolder().join(' ').toStdString();

    // A new picture has no file: its name is offered in the last folder a dialog used.
    ImageWindow(test::Pattern(3, 3));
    EXPECT_EQ(SaveWithEnter(),
              (SeenDialog{dir.filePath("out6"), "Image1.bmp", QStringLiteral("Windows Bitmap файлы (*.bmp)")}));
    EXPECT_TRUE(QFile::exists(dir.filePath("out6/Image1.bmp")));
    EXPECT_TRUE(WorkFolder().isEmpty()) << WorkFolder().join(' ').toStdString();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(RealFileDialogsTest, ASampleFileSavedWithEnterStaysInItsOwnFolder)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("elsewhere"));
    const QString dru = dir.filePath("elsewhere/grains.dru");
    ASSERT_TRUE(QFile::copy(Fixture("three.dru"), dru));
    ASSERT_TRUE(QFile::setPermissions(dru, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    TStatForm* stat = form->OpenData(dru);
    ASSERT_NE(stat, nullptr);

    QString question;
    EXPECT_EQ(SaveWithEnter(QString(), &question),
              (SeenDialog{dir.filePath("elsewhere"), "grains.dru", QStringLiteral("Файлы данных Druvik 2 (*.dru)")}));
    EXPECT_FALSE(question.isEmpty());
    // Written whole where it came from; nothing in the working folder.
    EXPECT_EQ(Contents(dru).size(), 80016);
    EXPECT_EQ(stat->windowTitle(), dru);
    EXPECT_TRUE(WorkFolder().isEmpty()) << WorkFolder().join(' ').toStdString();

    // As text: a name typed with its extension stays as typed, and the next Save offers it.
    const QString txt = dir.filePath("elsewhere/grains.txt");
    SaveWithEnter(txt);
    const QList<QByteArray> lines = Contents(txt).split('\n');
    ASSERT_EQ(lines.size(), 4); // three lines, each ending in CR LF
    EXPECT_EQ(lines[0], QByteArray("12,5\t4\r"));
    EXPECT_EQ(stat->windowTitle(), txt);
    // Typing a bare name x: the shown filter's extension is added, in the folder shown.
    EXPECT_EQ(SaveWithEnter(QStringLiteral("x")),
              (SeenDialog{dir.filePath("elsewhere"), "grains.txt", QStringLiteral("Текстовые файлы (*.txt)")}));
    EXPECT_TRUE(QFile::exists(dir.filePath("elsewhere/x.txt")));
}

// Notes the text of every message box that comes up while it lives, answering Yes.
class QuestionWatch {
public:
    QuestionWatch()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == FAnswered)
                return;
            FAnswered = box;
            texts << box->text();
            QTimer::singleShot(0, box, [box] {
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->accept();
            });
        });
        FTimer.start(10);
    }
    QStringList texts;

private:
    QTimer FTimer;
    QPointer<QMessageBox> FAnswered;
};

TEST_F(RealFileDialogsTest, ANameSaveDoesNotWriteIsRefusedBeforeAnyQuestion)
{
    ImageWindow(test::Pattern(5, 4));
    struct Case {
        const char* name;
        bool picture;
    };
    for (const Case& c : {Case{"x.pcx", true}, Case{"x.png", true}, Case{"x.csv", false}}) {
        SCOPED_TRACE(c.name);
        if (!c.picture && !ActiveStat())
            StatWindow(Sample({{1, 1}}));
        const QString file = dir.filePath(QLatin1String(c.name));
        test::PutFile(file, "old");
        dialogs.messages.clear();
        QuestionWatch watch;
        SaveWithEnter(file);
        // Told that such a file is not written, and not asked first whether to replace it.
        EXPECT_TRUE(watch.texts.isEmpty()) << watch.texts.join('\n').toStdString();
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].contains(c.picture ? "*.bmp" : "*.dru")) << dialogs.messages[0].toStdString();
        EXPECT_EQ(Contents(file), QByteArray("old"));
    }

    // A file that is written is asked about, once, and then replaced.
    ASSERT_NE(ActiveStat(), nullptr);
    ActiveStat()->parentWidget()->close();
    ASSERT_NE(ActiveImage(), nullptr);
    const QString bmp = dir.filePath("x.bmp");
    test::PutFile(bmp, "old");
    QString question;
    SaveWithEnter(bmp, &question);
    EXPECT_EQ(question, QStringLiteral("Файл x.bmp уже существует.\nЗаменить его?"));
    EXPECT_EQ(QImage(bmp).size(), QSize(5, 4));
}

} // namespace
} // namespace druvik
