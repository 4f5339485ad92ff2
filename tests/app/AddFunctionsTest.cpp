// The plug-in library binding and the picture window's user-function command, on the
// example library built beside the tests and on deliberately faulty ones.
#include "ImageFormFixture.h"

#include "app/AddFunctions.h"
#include "core/NumberText.h"
#include "statistics/ResultsLog.h"
#include "statistics/StatForm.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>

#include <cstring>

namespace druvik {
namespace {

QString LibraryPath(const char* name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lib") + QLatin1String(name) + QStringLiteral(".so");
}

const QStringList ExampleNames{QStringLiteral("Средняя яркость"), QStringLiteral("Число черных пикселей"),
                               QStringLiteral("Негатив (изменяет рисунок)")};

class AddFunctionsTest : public ::testing::Test {
protected:
    void TearDown() override { FreeAddFunctions(); }
};

TEST_F(AddFunctionsTest, BindsTheExampleLibraryBesideTheProgram)
{
    EXPECT_EQ(AddFunctionsLibraryPath(), LibraryPath("D2AddFunctions"));
    ASSERT_TRUE(LoadAddFunctionsFrom(AddFunctionsLibraryPath()));
    ASSERT_EQ(AddFunctionsCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AddFunctionName(i), ExampleNames[i]);
        EXPECT_TRUE(AddFunctionBound(i));
    }
    EXPECT_EQ(AddFunctionName(3), QString());
    EXPECT_EQ(AddFunctionName(-1), QString());

    // Mean brightness, black pixels and the negative on a 2 x 2 picture.
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, 0xFF000000u);
    picture.setPixel(1, 0, 0xFF000000u);
    picture.setPixel(0, 1, 0xFFFFFFFFu);
    picture.setPixel(1, 1, 0xFF306090u); // (48 + 96 + 144) / 3 = 96
    double r = -1;
    ASSERT_TRUE(CallAddFunction(0, picture, r));
    EXPECT_DOUBLE_EQ(r, (255.0 + 96.0) / 4.0);
    ASSERT_TRUE(CallAddFunction(1, picture, r));
    EXPECT_EQ(r, 2.0);
    ASSERT_TRUE(CallAddFunction(2, picture, r));
    EXPECT_EQ(r, 4.0);
    EXPECT_EQ(picture.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(picture.pixel(0, 1), 0xFF000000u);
    EXPECT_EQ(picture.pixel(1, 1), 0xFFCF9F6Fu);

    // A picture of another format is worked on as RGB32; an empty one gives no pixels.
    QImage grey(3, 1, QImage::Format_Grayscale8);
    grey.fill(0);
    ASSERT_TRUE(CallAddFunction(1, grey, r));
    EXPECT_EQ(r, 3.0);
    EXPECT_EQ(grey.format(), QImage::Format_RGB32);
    QImage empty;
    ASSERT_TRUE(CallAddFunction(1, empty, r));
    EXPECT_EQ(r, 0.0);
}

TEST_F(AddFunctionsTest, LibrariesThatCannotBeBoundOfferNothing)
{
    struct Case {
        const char* what;
        QString path;
    } cases[] = {
        {"missing file", LibraryPath("D2AddFunctionsMissing")},
        {"not absolute", QStringLiteral("libD2AddFunctions.so")},
        {"empty", QString()},
        {"not a library", QString::fromUtf8(DRUVIK_TEST_DATA) + QStringLiteral("/../app/AddFunctionsTest.cpp")},
        {"no Get_Names_D2AddFunctions", LibraryPath("D2AddFunctionsTestNoNames")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LoadAddFunctionsFrom(AddFunctionsLibraryPath())); // an earlier binding is released
        EXPECT_FALSE(LoadAddFunctionsFrom(c.path));
        EXPECT_EQ(AddFunctionsCount, 0);
        EXPECT_EQ(AddFunctionsNames, nullptr);
        EXPECT_EQ(AddFunctionsLib, nullptr);
        EXPECT_FALSE(AddFunctionBound(0));
        QImage picture(1, 1, QImage::Format_RGB32);
        double r = 7;
        EXPECT_FALSE(CallAddFunction(0, picture, r));
        EXPECT_EQ(r, 7.0);
    }
}

TEST_F(AddFunctionsTest, NoFunctionsWhenTheLibraryReportsNone)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestNone"))); // N = -5, no records
    EXPECT_EQ(AddFunctionsCount, 0);
    EXPECT_EQ(AddFunctionName(0), QString());
    EXPECT_FALSE(AddFunctionBound(0));
}

TEST_F(AddFunctionsTest, OnlyExportedFunctionsOfTheTableAreBound)
{
    // 120 reported, function1, function3, function5 and function101 exported.
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestGaps")));
    ASSERT_EQ(AddFunctionsCount, D2_ADDFUNCTIONS_MAX);
    EXPECT_EQ(AddFunctionName(0), QStringLiteral("first")); // only the length byte's characters
    EXPECT_EQ(AddFunctionName(1), QString());
    EXPECT_EQ(AddFunctionName(2), QString(255, QChar(0x0410)));
    EXPECT_EQ(AddFunctionName(99), QStringLiteral("f100"));
    EXPECT_EQ(AddFunctionName(100), QString());
    for (int index : {-1, 0, 1, 2, 3, 4, 99, 100, 119, 120})
        EXPECT_EQ(AddFunctionBound(index), index == 0 || index == 2 || index == 4) << index;
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(0xFF123456u);
    double r = 0;
    EXPECT_FALSE(CallAddFunction(1, picture, r));
    EXPECT_EQ(picture.pixel(0, 0), 0xFF123456u);
    ASSERT_TRUE(CallAddFunction(0, picture, r));
    EXPECT_EQ(r, double(0x123456)); // the former pixel without its alpha byte
    EXPECT_EQ(picture.pixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(AddFunctionsTest, NamesAreDecodedFromWindows1251)
{
    TAddFunctionName record{};
    const char bytes[] = "\xa8\xb8\xb9\x88\xab\xbb Ab\xc0\xdf\xe0\xff";
    record.Length = uint8_t(sizeof bytes - 1);
    std::memcpy(record.Text, bytes, sizeof bytes - 1);
    record.Text[record.Length] = 'z'; // after the name: not read
    EXPECT_EQ(DecodeAddFunctionName(record), QStringLiteral("Ёё№€«» AbАЯая"));
}

// The command on a running program; the program binds the example library at start.
class UserFunctionCommandTest : public test::ImageFormFixture {
protected:
    void TearDown() override { FreeAddFunctions(); }

    QStringList Log() const { return form->MesureStat ? form->MesureStat->Log()->Lines() : QStringList(); }
};

TEST_F(UserFunctionCommandTest, TheProgramListsTheExampleFunctions)
{
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    ASSERT_EQ(AddFunctionsCount, 3);
    ASSERT_NE(image->BtnP, nullptr);
    EXPECT_EQ(image->BtnP->toolTip(), QStringLiteral("Функция пользователя"));
}

TEST_F(UserFunctionCommandTest, LogsTheResultIntoANewTargetAndKeepsIt)
{
    QImage picture = Filled(4, 5, clWhite);
    picture.setPixel(1, 1, ColorToPixel(clBlack));
    picture.setPixel(2, 3, ColorToPixel(clBlack));
    SetPicture(picture);
    form->AddFuncFlag = 1;
    ASSERT_EQ(form->MesureStat, nullptr);
    form->MesureData.Count = 5;
    image->BtnP->click();
    ASSERT_NE(form->MesureStat, nullptr);
    EXPECT_EQ(form->MesureData.Count, 0); // a new series with the new target
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: Число черных пикселей"), QStringLiteral("2")}));

    // The measurement layout, and the focus back on the picture window.
    const QRect frame = form->frameGeometry();
    EXPECT_EQ(image->parentWidget()->geometry(), QRect(0, 0, frame.width() - 400, frame.height() - 100));
    EXPECT_EQ(form->MesureStat->parentWidget()->geometry(),
              QRect(frame.width() - 400, 0, 400 - 12, frame.height() - 100));
    EXPECT_EQ(form->MdiArea->activeSubWindow(), image->parentWidget());

    // The same target receives the next result.
    TStatForm* target = form->MesureStat;
    form->AddFuncFlag = 0;
    image->BtnP->click();
    EXPECT_EQ(form->MesureStat, target);
    const QString mean = QString::fromStdString(FormatGeneral((18.0 * 255.0) / 20.0)); // 229,5
    EXPECT_EQ(mean, QStringLiteral("229,5"));
    EXPECT_EQ(Log().mid(2), (QStringList{QStringLiteral("Функция пользователя: Средняя яркость"), mean}));
}

TEST_F(UserFunctionCommandTest, AChangeOfThePictureShowsAndUndoStillRestoresTheStore)
{
    const QImage original = Pattern(6, 4);
    SetPicture(original);
    QImage inverted = original;
    inverted.invertPixels();
    QImage stored = Filled(6, 4, clBlack);
    AppPictures->StorePicture(stored);
    form->ItemUndo->setEnabled(true);
    form->AddFuncFlag = 2;
    image->BtnP->click();
    EXPECT_EQ(image->Picture, inverted);
    image->BtnP->click(); // twice: on the changed picture, four lines
    EXPECT_EQ(image->Picture, original);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: Негатив (изменяет рисунок)"),
                                  QStringLiteral("24"),
                                  QStringLiteral("Функция пользователя: Негатив (изменяет рисунок)"),
                                  QStringLiteral("24")}));
    EXPECT_TRUE(form->ItemUndo->isEnabled()); // not touched
    form->ItemUndo->trigger();
    EXPECT_EQ(image->Picture, stored);
}

TEST_F(UserFunctionCommandTest, AnIndexThatNamesNoBoundFunctionRunsNothing)
{
    const QImage original = Pattern(3, 3);
    for (int index : {-1, 3, 100, 1000}) {
        SetPicture(original);
        form->AddFuncFlag = index;
        image->BtnP->click();
        EXPECT_EQ(form->MesureStat, nullptr) << index;
        EXPECT_EQ(image->Picture, original) << index;
    }
    // A function the library does not export, in a library bound later.
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestGaps")));
    form->AddFuncFlag = 1;
    image->BtnP->click();
    EXPECT_EQ(form->MesureStat, nullptr);
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

TEST_F(UserFunctionCommandTest, CallsTheFunctionOfTheChosenNumberAndLogsItsRecord)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestGaps")));
    SetPicture(Pattern(2, 2));
    form->AddFuncFlag = 2; // function3, record 2
    image->BtnP->click();
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: ") + QString(255, QChar(0x0410)),
                                  QStringLiteral("1E-5")}));

    // A result that is not a number: the error box, nothing logged.
    form->AddFuncFlag = 4;
    image->BtnP->click();
    EXPECT_EQ(scope.dialogs.errors, QStringList{QStringLiteral("Invalid floating point operation")});
    EXPECT_EQ(Log().size(), 2);
}

} // namespace
} // namespace druvik
