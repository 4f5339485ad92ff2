// Every window and dialog of the program shows all its controls and texts: each text
// fits its control in the control's own font, each control lies inside its window's
// client area, each list item fits the opened list, and child windows open at the
// client size their forms ask for.
#include "app/AboutBox.h"
#include "app/DlgCalc.h"
#include "app/ImageForm.h"
#include "app/KalibrDlg.h"
#include "app/MainForm.h"
#include "app/NewBMPForm.h"
#include "app/NewDlg.h"
#include "app/OpenDlg.h"
#include "app/ParamDlg.h"
#include "app/Program.h"
#include "app/PictureMessage.h"
#include "platform/FormLook.h"
#include "scanner/ScannerFixture.h"
#include "statistics/DlgCaseCalcDistrib.h"
#include "statistics/FormStatDlg.h"
#include "statistics/GroupDlg.h"
#include "statistics/StatForm.h"
#include "support/TestSupport.h"
#include "viewer/ViewerForm.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace druvik {
namespace {

// How a widget is named in a report: its class and its text or hint.
QString Describe(const QWidget* w)
{
    // The text comes from the first kind that matches (button, then label, then group box), and
    // the tooltip is used when that is empty. A push button reads as QPushButton "OK", and a
    // widget with neither text nor tooltip reads as its class with an empty quoted pair.
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    if (text.isEmpty())
        text = w->toolTip();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text);
}

// Gives the form the reports and tests match on: QRect(150, 80, 75, 25) becomes "(150, 80) 75 x
// 25".
QString Rect(const QRect& r)
{
    return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The width a text takes as the platform draws it: tabs expanded, an ampersand that
// marks a shortcut letter taking no room.
int TextWidth(const QFontMetrics& fm, const QString& text, bool mnemonic)
{
    // Each line is measured on its own and the widest wins: "Ab\nLonger" measures as "Longer".
    // With the mnemonic flag, "&Open" measures as "Open". An empty text is one empty line of width
    // 0.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest,
                          fm.size(Qt::TextExpandTabs | (mnemonic ? Qt::TextShowMnemonic : 0), line).width());
    return widest;
}

// A widget inside a scroll area's viewport is scrolled content: it may be larger than
// what shows, which is what the scroll bars are for.
bool ScrolledContent(const QWidget* w)
{
    // Only direct children of the viewport are exempted. A top-level widget or a grandchild of the
    // viewport returns false and is checked against its parent as usual.
    const QWidget* parent = w->parentWidget();
    if (parent == nullptr)
        return false;
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()))
        return area->viewport() == parent;
    return false;
}

// How many pixels of a field's text lie scrolled out to the left. The field scrolls its
// text when painted; the cursor's place then tells where the first letter is drawn.
int HiddenStart(QLineEdit* edit)
{
    // Rendering the field offscreen makes it work out its horizontal scroll for the current text.
    // Without this the cursor rectangle can still reflect the scroll from before the text changed.
    edit->grab();
    const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The cursor's centre minus the advance of the text before the cursor is the x at which the
    // first letter is drawn.
    const int firstLetter =
        cursor.center().x() - edit->fontMetrics().horizontalAdvance(edit->text().left(edit->cursorPosition()));
    // A positive result is the number of pixels scrolled out past the contents edge; zero or less
    // means the text starts at or after it. For example, contents left 2, cursor centre 150 and
    // advance 180 put the first letter at -30, so 32 pixels are hidden.
    return edit->contentsRect().left() - firstLetter;
}

// Walks one window's visible widget tree and collects each fault as a line of text instead of
// failing at once, so a single run lists every fault of the window.
class LayoutCheck {
public:
    explicit LayoutCheck(QString window) : FWindow(std::move(window)) {}

    // Each entry reads: window name, colon, the widget as Describe gives it, then the fault.
    QStringList Problems;

    void Window(QWidget* window)
    {
        // Pending layout and geometry events are handled first, so the walk measures the window as
        // it will be painted.
        QCoreApplication::processEvents();
        Widget(window, window);
    }

private:
    QString FWindow;

    void Report(const QWidget* w, const QString& what)
    {
        Problems << FWindow + QStringLiteral(": ") + Describe(w) + QStringLiteral(" ") + what;
    }

    void Widget(QWidget* window, QWidget* w)
    {
        // The window itself is exempt from the position check because its geometry is not relative
        // to a parent that the walk checks.
        if (w != window) {
            // A hidden widget is skipped together with its whole subtree.
            if (!w->isVisibleTo(window))
                return;
            const QRect inParent = w->geometry();
            // The child's rectangle, relative to its parent, must lie wholly inside the parent's
            // rect. A child reaching even one pixel past the edge is reported, unless it is the
            // scrolled content of a viewport.
            if (!ScrolledContent(w) && !w->parentWidget()->rect().contains(inParent))
                Report(w, QStringLiteral("at %1 lies outside %2 of %3")
                              .arg(Rect(inParent), Rect(w->parentWidget()->rect()), Describe(w->parentWidget())));
        }
        // Texts are checked for the window itself as well as for every shown child.
        Text(w);
        QList<QWidget*> shown;
        // The MDI area's own text is still checked above. Its sub-windows are neither walked nor
        // compared for overlap here.
        if (qobject_cast<QMdiArea*>(w) != nullptr)
            return; // its child windows are checked each as a window of its own
        // Only direct children are walked, and separate windows such as dialogs or popups are left
        // out. The same visibility test as above picks the siblings passed on to the overlap
        // check.
        for (QObject* child : w->children())
            if (auto* cw = qobject_cast<QWidget*>(child);
                cw != nullptr && !cw->isWindow() && cw->isVisibleTo(window)) {
                Widget(window, cw);
                shown << cw;
            }
        Overlaps(shown);
    }

    // A control that the user reads or works, as against a plain panel behind others.
    static bool Control(const QWidget* w)
    {
        // Plain panels, frames, scroll areas and item views are left out, so a container lying
        // behind its controls is never reported as covering them. Check boxes, radio buttons and
        // tool buttons count through QAbstractButton.
        return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
               qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
               qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QGroupBox*>(w) ||
               qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QProgressBar*>(w);
    }

    // Two controls side by side in one parent must not cover each other.
    void Overlaps(const QList<QWidget*>& siblings)
    {
        // Each pair is compared once. The report goes on the earlier child in children() order and
        // names the later one. Rectangles that only meet at an edge do not intersect, so controls
        // laid out edge to edge pass.
        for (int i = 0; i < siblings.size(); ++i)
            for (int j = i + 1; j < siblings.size(); ++j)
                if (Control(siblings[i]) && Control(siblings[j]) &&
                    siblings[i]->geometry().intersects(siblings[j]->geometry()))
                    Report(siblings[i], QStringLiteral("at %1 covers %2 at %3")
                                            .arg(Rect(siblings[i]->geometry()), Describe(siblings[j]),
                                                 Rect(siblings[j]->geometry())));
    }

    void Fits(const QWidget* w, int needed, int room, const QString& what)
    {
        // Equal sizes count as fitting; only a shortfall of at least one pixel is reported.
        if (needed > room)
            Report(w, QStringLiteral("%1 needs %2 pixels, has %3").arg(what).arg(needed).arg(room));
    }

    void Text(QWidget* w)
    {
        // The metrics come from the widget's own font, so a control whose font differs from its
        // window's is measured as drawn.
        const QFontMetrics fm = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Rich text is skipped because the width of its markup is not the width drawn. Empty
            // labels, such as picture labels, have nothing to measure.
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
                return;
            // The margin is taken off both sides of the contents rect.
            int room = label->contentsRect().width() - 2 * label->margin();
            // A positive indent is taken off once. A negative indent on a framed label uses half
            // the width of an x, the indent QLabel then applies by default.
            if (label->indent() > 0)
                room -= label->indent();
            else if (label->indent() < 0 && label->frameWidth() > 0)
                room -= fm.horizontalAdvance(QLatin1Char('x')) / 2;
            // An ampersand is read as a shortcut mark only when the label has a buddy, as QLabel
            // draws it.
            Fits(w, TextWidth(fm, label->text(), label->buddy() != nullptr), room, QStringLiteral("text"));
            // Rows too: a text taller than its label is cut at the bottom.
            Fits(w, fm.height(), label->contentsRect().height(), QStringLiteral("line height"));
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            // The option is filled in as the button paints itself, so the style returns the real
            // contents rect. The default-button flag matters where a style draws a wider frame for
            // that button.
            QStyleOptionButton opt;
            opt.initFrom(push);
            opt.text = push->text();
            opt.icon = push->icon();
            opt.iconSize = push->iconSize();
            if (push->isDefault())
                opt.features |= QStyleOptionButton::DefaultButton;
            const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, push);
            int needed = TextWidth(fm, push->text(), true);
            // An icon adds its own width plus a 4-pixel gap to the room the caption needs.
            if (!push->icon().isNull())
                needed += push->iconSize().width() + 4;
            Fits(w, needed, room.width(), QStringLiteral("caption"));
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            // Both kinds derive from QAbstractButton, as tested on the line above.
            auto* button = static_cast<QAbstractButton*>(w);
            QStyleOptionButton opt;
            opt.initFrom(button);
            opt.text = button->text();
            // The contents rect is the area beside the indicator, which is where the caption must
            // fit.
            const QStyle::SubElement contents =
                qobject_cast<QCheckBox*>(w) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
            const QRect room = button->style()->subElementRect(contents, &opt, button);
            Fits(w, TextWidth(fm, button->text(), true), room.width(), QStringLiteral("caption"));
        } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
            // The frame is taken off both sides. No style option is passed, so the style's default
            // frame width is used.
            const int frame = 2 * tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
            // The text is checked unless the button shows only its icon, and the icon unless it
            // shows only text. With both shown, each is checked against the full width separately,
            // not summed.
            if (!tool->text().isEmpty() && tool->toolButtonStyle() != Qt::ToolButtonIconOnly)
                Fits(w, TextWidth(fm, tool->text(), true), tool->width() - frame, QStringLiteral("caption"));
            if (!tool->icon().isNull() && tool->toolButtonStyle() != Qt::ToolButtonTextOnly) {
                Fits(w, tool->iconSize().width(), tool->width() - frame, QStringLiteral("picture width"));
                Fits(w, tool->iconSize().height(), tool->height() - frame, QStringLiteral("picture height"));
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (group->title().isEmpty())
                return;
            QStyleOptionGroupBox opt;
            opt.initFrom(group);
            opt.text = group->title();
            opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            // The title rect is computed by the style in the box's own coordinates. right() + 1 is
            // its exclusive right edge: a title ending at x = 119 needs 120 pixels of box width.
            const QRect title =
                group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
            Fits(w, title.right() + 1, group->width(), QStringLiteral("title"));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            Combo(combo);
        }
    }

    // The opened list shows every item whole; the closed field shows the start of the
    // item chosen in the list.
    void Combo(QComboBox* combo)
    {
        // An empty combo has no list to open and nothing to choose.
        if (combo->count() == 0)
            return;
        // The selection is remembered so that picking each item leaves the dialog as it was. This
        // matters where the same dialog is checked again in a later case.
        const int before = combo->currentIndex();
        const QString beforeText = combo->currentText();
        for (int i = 0; i < combo->count(); ++i) {
            // The popup is opened anew for each item, since Enter closes it.
            combo->showPopup();
            QCoreApplication::processEvents();
            QAbstractItemView* view = combo->view();
            // The index uses the combo's own model column and root, so the item measured is the
            // one the list shows.
            const QModelIndex index = combo->model()->index(i, combo->modelColumn(), combo->rootModelIndex());
            // The item's width is compared with the viewport, which a vertical scroll bar makes
            // narrower than the list.
            Fits(combo, view->sizeHintForIndex(index).width(), view->viewport()->width(),
                 QStringLiteral("item \"%1\" in its list").arg(combo->itemText(i)));
            // Chosen as the user does: the item made current in the list, then Enter.
            view->setCurrentIndex(index);
            // Enter on the list lets the combo take the item the way a user's choice does, rather
            // than only setting the index from outside.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &enter);
            QCoreApplication::processEvents();
            if (combo->isEditable())
                FieldStart(combo, combo->itemText(i));
        }
        // For an editable combo the edit text is restored separately, since it may hold typed text
        // that is not one of the items.
        if (combo->isEditable()) {
            combo->setCurrentIndex(before);
            combo->setEditText(beforeText);
        } else {
            combo->setCurrentIndex(before);
        }
    }

    void FieldStart(QComboBox* combo, const QString& chosen)
    {
        // Only reached for editable combos, which have a line edit.
        QLineEdit* edit = combo->lineEdit();
        // When the field does not show the chosen item, the scroll measure would be about another
        // text, so only the mismatch is reported.
        if (edit->text() != chosen) {
            Report(combo, QStringLiteral("shows \"%1\" after \"%2\" was chosen").arg(edit->text(), chosen));
            return;
        }
        // One pixel is allowed for rounding in the cursor's centre.
        if (const int hidden = HiddenStart(edit); hidden > 1)
            Report(combo, QStringLiteral("field hides the first %1 pixels of \"%2\"").arg(hidden).arg(chosen));
    }
};

QString Joined(const QStringList& problems)
{
    return problems.join(QLatin1Char('\n'));
}

class FormLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's stored settings are cleared, so each test starts from defaults and not
        // from values a dialog saved in an earlier run.
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Druvik2"));
        s.clear();
        s.sync();
        program = std::make_unique<Program>(QStringList{});
        form = program->MainForm();
        // As the program shows it: over the whole screen.
        form->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        form->show();
        QCoreApplication::processEvents();
    }

    QStringList Check(const QString& name, QWidget* window)
    {
        LayoutCheck check(name);
        check.Window(window);
        return check.Problems;
    }

    // A dialog shown as the program shows it, checked, and hidden again.
    QStringList CheckShown(const QString& name, QWidget* dialog)
    {
        // Events are handled after showing, so layout and polish are done before anything is
        // measured. The dialog is hidden afterwards so the next case starts with it closed.
        dialog->show();
        QCoreApplication::processEvents();
        QStringList problems = Check(name, dialog);
        dialog->hide();
        return problems;
    }

    // The tests push handlers onto its dialogs.execs list; each is given a QDialog and returns a
    // result code.
    test::DialogsScope scope;
    std::unique_ptr<Program> program;
    TForm1* form = nullptr;
};

// The measures below are those of the fonts the setup installs, as the program finds them.
TEST_F(FormLayoutTest, FormsFindTheInstalledSansFont)
{
    // QFontInfo reports the font actually matched, not the one asked for, so this fails when the
    // installed family is not found. The settings dialog is checked too, so the dialogs share that
    // font.
    EXPECT_EQ(QFontInfo(FormFont()).family().toStdString(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(FormFont()).pixelSize(), 11);
    EXPECT_EQ(QFontInfo(ParamDlg->font()).family().toStdString(), "Liberation Sans");
}

TEST_F(FormLayoutTest, NewChildWindowsOpenWithTheClientSizeOfTheirForms)
{
    TImageForm* image = form->CreateImgChild(QString(), true);
    TStatForm* stat = form->CreateSttChild(QString(), true);
    QCoreApplication::processEvents();
    auto text = [](QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString(); };
    // The picture window must open at exactly this size, and the statistics window at its own size
    // hint.
    EXPECT_EQ(text(image->size()), "695 x 420");
    EXPECT_EQ(text(stat->size()), text(stat->sizeHint()));
    // Every sub-window must open wholly inside the MDI area's viewport.
    const QRect area = form->MdiArea->viewport()->rect();
    for (QMdiSubWindow* window : form->MdiArea->subWindowList())
        EXPECT_TRUE(area.contains(window->geometry())) << Rect(window->geometry()).toStdString();
}

TEST_F(FormLayoutTest, MainAndChildWindowsShowEveryControlWhole)
{
    TImageForm* image = form->CreateImgChild(QString(), true);
    image->Timer1Timer(); // the date label holds today's date
    TStatForm* stat = form->CreateSttChild(QString(), true);
    QCoreApplication::processEvents();

    // A pointer to a TImageForm member command. Null leaves the window in the state it opened
    // with.
    struct Mode {
        const char* Name;
        void (TImageForm::*Command)();
    };
    const Mode modes[] = {
        {"no mode bar", nullptr},
        {"split by shades", &TImageForm::ModeDiff},
        {"median filter", &TImageForm::ModeFiltr},
        {"black and white", &TImageForm::ModeBandW},
        {"drawing editor", &TImageForm::ModeGraph},
        {"manual measurement", &TImageForm::ModeSelect},
        {"shade analysis", &TImageForm::ModeAnalis2},
    };
    QStringList problems = Check(QStringLiteral("main window"), form);
    // The modes are applied one after another on the same picture window without resetting it
    // between them, and the window is made active again before each command.
    for (const Mode& mode : modes) {
        form->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(image->parentWidget()));
        if (mode.Command != nullptr)
            (image->*mode.Command)();
        problems << Check(QStringLiteral("picture window, ") + QLatin1String(mode.Name), image);
    }
    problems << Check(QStringLiteral("statistics window"), stat);
    EXPECT_TRUE(problems.isEmpty()) << Joined(problems).toStdString();
}

TEST_F(FormLayoutTest, DialogsShowEveryControlAndItemWhole)
{
    // Dialog fetches the widget to check. Prepare, when set, runs after the fetch and before the
    // widget is shown.
    struct Case {
        const char* Name;
        std::function<QWidget*()> Dialog;
        std::function<void()> Prepare;
    };
    TPictureMessage progress;
    // The viewer is built with an empty function list.
    const d2view::FunctionsList noLibrary{};
    d2view::TForm1 viewer(noLibrary);
    // Each text is shown in the progress window and checked as a case of its own.
    const QString progressTexts[] = {
        QStringLiteral("Медианная фильтрация изображения"), QStringLiteral("Преобразование в негативное изображение"),
        QStringLiteral("Преобразование в черно-белое изображение"), QStringLiteral("Преобразование в оттенки серого"),
        QStringLiteral("Отражение по горизонтали"), QStringLiteral("Отражение по вертикали"),
        QStringLiteral("Paзделение по оттенкам"), QStringLiteral("Анализ бинарного изображения"),
        QStringLiteral("Обработка краев изображения"),
    };
    // Three cases share FormStatDlg and differ only in the button clicked first, which switches
    // the kind of sample the dialog shows.
    std::vector<Case> cases = {
        {"settings", [] { return static_cast<QWidget*>(ParamDlg); }, {}},
        {"about box", [] { return static_cast<QWidget*>(AboutBox); }, {}},
        {"calibration", [] { return static_cast<QWidget*>(KalibrDlg); }, {}},
        {"new picture size", [] { return static_cast<QWidget*>(NewBMPForm); }, {}},
        {"new file", [] { return static_cast<QWidget*>(NewDlg); }, {}},
        {"open sample", [] { return static_cast<QWidget*>(OpenDlg); }, {}},
        {"calculator", [] { return static_cast<QWidget*>(DlgCalc); }, {}},
        {"grouping", [] { return static_cast<QWidget*>(GroupDlg); }, {}},
        {"distribution kind", [] { return static_cast<QWidget*>(DlgCaseCalcDistrib); }, {}},
        {"sample generation, Gaudin-Andreev", [] { return static_cast<QWidget*>(FormStatDlg); },
         [] { FormStatDlg->BtnGoden->click(); }},
        {"sample generation, Rosin-Rammler", [] { return static_cast<QWidget*>(FormStatDlg); },
         [] { FormStatDlg->BtnRosin->click(); }},
        {"sample generation, log-normal", [] { return static_cast<QWidget*>(FormStatDlg); },
         [] { FormStatDlg->BtnLogNorm->click(); }},
        {"plug-in function viewer", [&viewer] { return static_cast<QWidget*>(&viewer); }, {}},
    };
    // The text is captured by value, so each case keeps its own text after the loop moves on.
    for (const QString& text : progressTexts)
        cases.push_back({"progress window", [&progress] { return static_cast<QWidget*>(&progress); },
                         [&progress, text] { progress.SetText(text); }});

    QStringList problems;
    for (const Case& c : cases) {
        QWidget* dialog = c.Dialog();
        // A null dialog stops the test here, before anything dereferences it.
        ASSERT_NE(dialog, nullptr) << c.Name;
        if (c.Prepare)
            c.Prepare();
        // Faults from all cases are gathered so that a single expectation at the end lists every
        // one of them.
        problems << CheckShown(QString::fromUtf8(c.Name), dialog);
    }
    EXPECT_TRUE(problems.isEmpty()) << Joined(problems).toStdString();
}

TEST_F(FormLayoutTest, SettingsFieldShowsTheStartOfTheLawChosenBefore)
{
    auto choose = [](int law) {
        // Each handler shows the dialog, selects the given law in the RasprFunc list and accepts.
        return [law](QDialog* dialog) {
            dialog->show();
            TParamDlg::SelectIndex(ParamDlg->RasprFunc, law);
            dialog->done(QDialog::Accepted);
            return int(QDialog::Accepted);
        };
    };
    int hidden = -1;
    QString shown;
    // The first opening picks law 3 and accepts. The second opening only reads what the field
    // shows.
    scope.dialogs.execs.push_back(choose(3));
    scope.dialogs.execs.push_back([&](QDialog* dialog) {
        dialog->show();
        // Events are handled first so the field shows the law selected as the dialog opened.
        QCoreApplication::processEvents();
        shown = ParamDlg->RasprFunc->lineEdit()->text();
        hidden = HiddenStart(ParamDlg->RasprFunc->lineEdit());
        dialog->done(QDialog::Accepted);
        return int(QDialog::Accepted);
    });
    form->ItemParamClick();
    form->ItemParamClick(); // the law chosen before is selected again as the dialog opens
    EXPECT_EQ(shown, QStringLiteral("Норамльного распределения"));
    // The same one-pixel allowance as in FieldStart.
    EXPECT_LE(hidden, 1);
}

// The scan settings dialog, built from the scanner library's test device on the road of
// the acquisition command.
class ScanDialogLayoutTest : public test::ScannerFixture {};

TEST_F(ScanDialogLayoutTest, ShowsEveryControlAndItemWhole)
{
    // The fixture is configured before the program starts.
    Configure("test\n");
    StartProgram();
    QStringList problems;
    bool shown = false;
    // The check runs inside the handler because the dialog is only shown during its modal run. It
    // is then rejected, as if cancelled.
    scope.dialogs.execs.push_back([&](QDialog* dialog) {
        shown = true;
        dialog->show();
        LayoutCheck check(QStringLiteral("scan settings"));
        check.Window(dialog);
        problems = check.Problems;
        dialog->done(QDialog::Rejected);
        return int(QDialog::Rejected);
    });
    form->GetImage();
    // Without this expectation, an acquisition that never reached the dialog would pass with no
    // faults found.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(problems.isEmpty()) << Joined(problems).toStdString();
}

// The check itself finds what it is there for: a text wider than its control, a
// control beyond its window's edge and a list narrower than its longest item.
TEST_F(FormLayoutTest, TheCheckFindsCutTextsControlsOutsideAndNarrowLists)
{
    // The window holds four planted faults and fits nothing larger than its fixed 200 x 100.
    QWidget window;
    window.setFixedSize(200, 100);
    auto* label = new QLabel(QStringLiteral("Норамльного распределения"), &window);
    // A 40-pixel label is too narrow for this text, while 16 pixels leaves room for the line
    // height.
    label->setGeometry(4, 4, 40, 16);
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    // 150 + 75 = 225 exceeds the width of 200, and 80 + 25 = 105 exceeds the height of 100.
    button->setGeometry(150, 80, 75, 25);
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    combo->addItems({QStringLiteral("Авто"), QStringLiteral("Норамльного распределения")});
    // At 60 pixels the list is too narrow for the long item, and the field scrolls that item's
    // start out of view.
    combo->setGeometry(4, 40, 60, 21);
    auto* check = new QCheckBox(QStringLiteral("Гистограмма"), &window);
    // The combo spans x 4 to 63 and y 40 to 60, and the check box spans x 40 to 159 and y 50 to
    // 66, so they overlap. The report goes on the combo, the earlier child, and names the check
    // box.
    check->setGeometry(40, 50, 120, 17);
    const QStringList problems = CheckShown(QStringLiteral("sample"), &window);
    const QString all = Joined(problems);
    EXPECT_TRUE(all.contains(QStringLiteral("QLabel \"Норамльного распределения\" text needs"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("QPushButton \"OK\" at (150, 80) 75 x 25 lies outside")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("item \"Норамльного распределения\" in its list")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("field hides the first"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("covers QCheckBox \"Гистограмма\""))) << all.toStdString();
    // Exactly five faults are found: the label's text, the button's place, the list item, the
    // field's start and the overlap. The check reports nothing beyond what was planted.
    EXPECT_EQ(problems.size(), 5) << all.toStdString();
}

} // namespace
} // namespace druvik
