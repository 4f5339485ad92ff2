// The question before a file is replaced: Enter and Escape keep the file, only «Да» replaces it.
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace druvik {
namespace {

// Answers the next message box that comes up with Answer; notes its text and default button.
struct Answer {
    QString text;
    bool defaultIsNo = false;
};

bool AskWith(const std::function<void(QMessageBox*)>& answer, Answer& seen)
{
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer.stop();
        seen.text = box->text();
        seen.defaultIsNo = box->defaultButton() && box->defaultButton() == box->button(QMessageBox::No);
        QPointer<QMessageBox> held(box);
        QTimer::singleShot(0, box, [held, answer] {
            if (held)
                answer(held);
        });
    });
    timer.start(10);
    return ConfirmReplace(QStringLiteral("/data/photo.jpg"), QStringLiteral("Сохранить файл изображения"));
}

TEST(ConfirmReplace, OnlyYesReplacesTheFileAndEnterKeepsIt)
{
    SetAppDialogs(nullptr); // the platform's own message box
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool replaced;
    };
    const Case cases[] = {
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"No", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }, false},
        {"Yes", [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer seen;
        EXPECT_EQ(AskWith(c.answer, seen), c.replaced);
        EXPECT_EQ(seen.text, QStringLiteral("Файл photo.jpg уже существует.\nЗаменить его?"));
        EXPECT_TRUE(seen.defaultIsNo);
    }
}

} // namespace
} // namespace druvik
