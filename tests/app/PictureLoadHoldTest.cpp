// A picture load that takes its time holds the program as a user function's call does:
// its progress window offers "Прервать", every other window is disabled and every
// command is held, whatever path it comes by.
#include "app/PictureMessage.h"
#include "app/ProgramHold.h"
#include "image/MultImage.h"
#include "image/PictureDecoding.h"
#include "platform/Dialogs.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace druvik;

namespace {

TEST(PictureLoadHold, TheProgressWindowShowsAfterAMomentHoldsTheProgramAndItsButtonStopsTheLoad)
{
    test::DialogsScope scope;
    const PictureLimits saved = DecodingLimits();
    DecodingLimits().ProgressAfterMs = 100;
    HoldProgramDuringLoads();
    QWidget other;
    other.show();
    // A menu command as the accessibility bus triggers it: straight through its action.
    bool ran = false;
    QAction command;
    QObject::connect(&command, &QAction::triggered, [&] { Guarded([&] { ran = true; }); });

    bool shown = false, otherEnabled = true, held = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* message = qobject_cast<TPictureMessage*>(w); message && message->isVisible()) {
                shown = message->BtnStop->isVisible();
                otherEnabled = other.isEnabled();
                held = CommandsHeld();
                command.trigger();
                message->BtnStop->click();
            }
    });
    poll.start(20);
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QImage before = picture;
    TMultImage multImage;
    // A metafile whose drawing takes long.
    EXPECT_FALSE(multImage.LoadPicture(test::DataPath("metafile/far-vertex.emf"), picture));
    poll.stop();
    SetHeldWaitMaker({});
    DecodingLimits() = saved;

    EXPECT_EQ(picture, before);
    ASSERT_EQ(scope.dialogs.messages.size(), 1);
    EXPECT_TRUE(scope.dialogs.messages[0].contains(QStringLiteral("чтение рисунка прервано")))
        << scope.dialogs.messages[0].toStdString();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(otherEnabled);
    EXPECT_TRUE(held);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(PictureDecodingRunning());
    // Afterwards the program takes its commands and input again.
    EXPECT_TRUE(other.isEnabled());
    command.trigger();
    EXPECT_TRUE(ran);
}

} // namespace
