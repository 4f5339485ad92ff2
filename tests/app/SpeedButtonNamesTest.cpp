// What a screen reader finds on the tool bars: every speed button of the main window, a
// picture window and a statistics window is named by its hint.
#include "app/ImageForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "statistics/StatForm.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace druvik {
namespace {

TEST(SpeedButtonNames, EveryToolBarButtonIsNamedByItsHint)
{
    {
        // Stored settings are cleared so each run starts from the same empty state, not from what
        // earlier runs saved.
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Druvik2"));
        s.clear();
    }
    test::DialogsScope scope;
    auto program = std::make_unique<Program>(QStringList());
    TForm1* form = program->MainForm();
    form->show();
    // A picture window and a statistics window are opened so that their bars exist.
    TImageForm* image = form->CreateImgChild(QString(), true);
    TStatForm* stat = form->CreateSttChild(QString(), true);

    struct Bar {
        const char* name;
        QWidget* widget;
        // A bar that yields no buttons would pass the loop below unchecked; this minimum catches
        // that.
        int atLeast; // the buttons the bar is known to carry
    };
    const Bar bars[] = {
        {"main tool bar", form->BarMain, 11},
        {"picture tool bar", image->BarImage, 13},
        {"picture status bar", image->StatusBar, 5},
        {"split by shades", image->BarDiffImage, 1},
        {"median filter", image->BarFiltrImage, 1},
        {"black and white", image->BarBandW, 1},
        {"brushes", image->BarBrush, 1},
        {"pens", image->BarPen, 1},
        {"selection", image->BarSelect, 1},
        {"shade analysis", image->BarAnalis2, 2},
        {"statistics tool bar", stat->BarSelect, 12},
    };
    for (const Bar& bar : bars) {
        const QList<QToolButton*> buttons = bar.widget->findChildren<QToolButton*>();
        EXPECT_GE(buttons.size(), bar.atLeast) << bar.name;
        for (QToolButton* button : buttons) {
            const QString hint = button->toolTip();
            // ASSERT stops at the first button without a hint, since its name could not be
            // checked.
            ASSERT_FALSE(hint.isEmpty()) << bar.name << ": a button without a hint";
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(accessible, nullptr) << bar.name;
            // Compared as std::string so gtest prints the two texts readably.
            EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), hint.toStdString()) << bar.name;
        }
    }
}

} // namespace
} // namespace druvik
