// The settings dialog and its round trip through the main window; the about box.
#include "app/AboutBox.h"
#include "app/MainForm.h"
#include "app/ParamDlg.h"
#include "app/Program.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace druvik {
namespace {

class ParamDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Druvik2"));
        s.clear();
        s.sync();
    }

    TForm1* Start()
    {
        program = std::make_unique<Program>(QStringList{});
        program->MainForm()->show();
        return program->MainForm();
    }

    // The next showing of a dialog: the user's actions, then how it is closed.
    void Next(std::function<void()> actions, int result)
    {
        scope.dialogs.execs.push_back([actions, result](QDialog* dialog) {
            actions();
            dialog->done(result);
            return result;
        });
    }

    test::DialogsScope scope;
    std::unique_ptr<Program> program;
};

TEST_F(ParamDlgTest, ListsAndDefaultsAtStart)
{
    TForm1* form = Start();
    EXPECT_EQ(ParamDlg->windowTitle(), QStringLiteral("Параметры"));
    EXPECT_EQ(ParamDlg->size(), QSize(386, 241));
    const QStringList laws{QStringLiteral("Авто"), QStringLiteral("Годена-Андреева"), QStringLiteral("Розина-Раммлера"),
                           QStringLiteral("Норамльного распределения"), QStringLiteral("Лог. норм. распределения")};
    const QStringList kinds{QStringLiteral("Линейный размер"), QStringLiteral("Площадь"), QStringLiteral("Периметр")};
    ASSERT_EQ(ParamDlg->RasprFunc->count(), laws.size());
    for (int i = 0; i < laws.size(); ++i)
        EXPECT_EQ(ParamDlg->RasprFunc->itemText(i), laws[i]);
    ASSERT_EQ(ParamDlg->MesureFunc->count(), kinds.size());
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(ParamDlg->MesureFunc->itemText(i), kinds[i]);
    EXPECT_EQ(ParamDlg->ListAddFunc->count(), 3); // the example plug-in library beside the program

    // Opened right after start: what the main window holds is shown.
    QString law, kind, user;
    bool bars = false, curves = false;
    Next([&] {
        law = ParamDlg->RasprFunc->currentText();
        kind = ParamDlg->MesureFunc->currentText();
        user = ParamDlg->ListAddFunc->currentText();
        bars = ParamDlg->CheckBox1->isChecked();
        curves = ParamDlg->CheckBox2->isChecked();
    }, QDialog::Accepted);
    form->ItemParam->trigger();
    EXPECT_EQ(law, QStringLiteral("Авто"));
    EXPECT_EQ(kind, QStringLiteral("Линейный размер"));
    EXPECT_EQ(user, QStringLiteral("Средняя яркость")); // AddFuncFlag 0 names the library's first function
    EXPECT_TRUE(bars);
    EXPECT_TRUE(curves);
    EXPECT_TRUE(form->ChartBars());
    EXPECT_TRUE(form->ChartCurves());
    EXPECT_EQ(form->SizeFlag, 0);
    EXPECT_EQ(form->RasprLaw(), 0);
    EXPECT_EQ(form->AddFuncFlag, 0);
}

TEST_F(ParamDlgTest, ChoicesComeBackWhicheverWayTheDialogCloses)
{
    TForm1* form = Start();
    for (int result : {int(QDialog::Accepted), int(QDialog::Rejected)}) {
        form->SizeFlag = 0;
        form->SetRasprLaw(0);
        Next([] {
            ParamDlg->MesureFunc->setCurrentIndex(2);
            ParamDlg->RasprFunc->setCurrentIndex(3);
            ParamDlg->CheckBox1->setChecked(false);
        }, result);
        form->ItemParamClick();
        EXPECT_EQ(form->SizeFlag, 2) << result;
        EXPECT_EQ(form->RasprLaw(), 3) << result;
        EXPECT_FALSE(form->ChartBars()) << result;
        EXPECT_TRUE(form->ChartCurves()) << result;
        ParamDlg->CheckBox1->setChecked(true);
    }
}

TEST_F(ParamDlgTest, TypedTextSelectsItsItemOrNothing)
{
    TForm1* form = Start();
    struct Case {
        const char* typed;
        int want;
    };
    const Case cases[] = {{"Площадь", 1}, {"Периметр", 2}, {"площадь", -1}, {"Диаметр", -1}, {"", -1}};
    for (const Case& c : cases) {
        form->SizeFlag = 0;
        Next([&c] {
            // Typed over the selected whole text, key by key.
            QLineEdit* edit = ParamDlg->MesureFunc->lineEdit();
            edit->selectAll();
            QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(edit, &erase);
            for (QChar ch : QString::fromUtf8(c.typed)) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(edit, &key);
            }
        }, QDialog::Rejected);
        form->ItemParamClick();
        EXPECT_EQ(form->SizeFlag, c.want) << c.typed;
        EXPECT_EQ(ParamDlg->MesureFunc->count(), 3) << "typed text never becomes an item";
    }
}

TEST_F(ParamDlgTest, IndexesOutsideTheListsSelectNothing)
{
    TForm1* form = Start();
    form->SizeFlag = 7;
    form->SetRasprLaw(-1);
    ParamDlg->ListAddFunc->clear(); // in place of the example plug-in's names
    ParamDlg->ListAddFunc->addItems({QStringLiteral("f1"), QStringLiteral("f2")});
    form->AddFuncFlag = 1;
    QString kind, law, user;
    Next([&] {
        kind = ParamDlg->MesureFunc->currentText();
        law = ParamDlg->RasprFunc->currentText();
        user = ParamDlg->ListAddFunc->currentText();
    }, QDialog::Rejected);
    form->ItemParamClick();
    EXPECT_EQ(kind, QString());
    EXPECT_EQ(law, QString());
    EXPECT_EQ(user, QStringLiteral("f2"));
    EXPECT_EQ(form->SizeFlag, -1);
    EXPECT_EQ(form->RasprLaw(), -1);
    EXPECT_EQ(form->AddFuncFlag, 1);
}

TEST_F(ParamDlgTest, AboutBoxClosesOnAKeyOrOk)
{
    Start();
    EXPECT_EQ(AboutBox->windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(AboutBox->size(), QSize(218, 136));
    AboutBox->show();
    QTest::keyClick(AboutBox, Qt::Key_A);
    EXPECT_FALSE(AboutBox->isVisible());
    AboutBox->show();
    AboutBox->BitBtn1->click();
    EXPECT_FALSE(AboutBox->isVisible());
    EXPECT_EQ(AboutBox->result(), QDialog::Accepted);
}

} // namespace
} // namespace druvik
