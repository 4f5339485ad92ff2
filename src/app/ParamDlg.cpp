/*
 * Builds the settings dialog with its three editable combo boxes, and provides static helpers for
 * selecting and reading their entries. Every combo is a WideListCombo: typed text never becomes an
 * item, its drop-down list widens to the longest item, and its field scrolls back to the start of
 * its text when the selection changes. FormCreate fills the law and analysis lists and leaves the
 * user function list empty. SelectedIndex maps the field's text back to an item, so typing an
 * item's exact name counts as choosing it.
 */
#include "ParamDlg.h"

#include "platform/DialogButtons.h"
#include "platform/FormLook.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace druvik {

// Null until an instance is assigned.
TParamDlg* ParamDlg = nullptr;

namespace {

// A combo box narrower than some of its items: its opened list is as wide as the
// longest item, and its field shows the start of the item chosen.
class WideListCombo : public QComboBox {
public:
    explicit WideListCombo(QWidget* parent) : QComboBox(parent)
    {
        // Both signals are needed: currentIndexChanged also covers selections made in code, while
        // activated also fires when the user picks the item that is already current.
        connect(this, &QComboBox::currentIndexChanged, this, [this] { TParamDlg::ShowTextStart(this); });
        connect(this, &QComboBox::activated, this, [this] { TParamDlg::ShowTextStart(this); });
    }

    void showPopup() override
    {
        // The width needed is the widest item's size hint plus the list's frame on both sides. The
        // scroll bar's width is added when there are more items than fit, so the bar does not
        // cover the text.
        QAbstractItemView* list = view();
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, list->sizeHintForIndex(model()->index(i, modelColumn(), rootModelIndex())).width());
        int frame = 2 * list->frameWidth();
        if (count() > maxVisibleItems())
            frame += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        list->setMinimumWidth(widest + frame);
        QComboBox::showPopup();
    }
};

QComboBox* MakeCombo(QWidget* parent, int x, int y, int width)
{
    auto* combo = new WideListCombo(parent);
    // An edit field with a drop-down list: the user may type a text, which never
    // becomes an item of its own.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Without a completer, typing is never filled in to an item's text.
    combo->setCompleter(nullptr);
    combo->setGeometry(x, y, width, 21);
    return combo;
}

} // namespace

TParamDlg::TParamDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры"));
    // The flags give the window a title and close button without minimize or maximize buttons,
    // matching its fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(386, 241);
    setFont(FormFont());

    GroupBox4 = new QGroupBox(QStringLiteral("Показывать график функции"), this);
    GroupBox4->setGeometry(1, 1, 191, 60);
    RasprFunc = MakeCombo(GroupBox4, 24, 25, 145);

    GroupBox1 = new QGroupBox(QStringLiteral("Показывать элементы"), this);
    GroupBox1->setGeometry(1, 61, 191, 81);
    CheckBox1 = new QCheckBox(QStringLiteral("Гистограмма"), GroupBox1);
    CheckBox1->move(16, 24);
    CheckBox1->setChecked(true);
    CheckBox2 = new QCheckBox(QStringLiteral("Расчетная кривая"), GroupBox1);
    CheckBox2->move(16, 48);
    CheckBox2->setChecked(true);

    GroupBox7 = new QGroupBox(QStringLiteral("Анализ"), this);
    GroupBox7->setGeometry(192, 1, 193, 60);
    MesureFunc = MakeCombo(GroupBox7, 24, 25, 145);

    GroupBox6 = new QGroupBox(QStringLiteral("Функция пользователя"), this);
    GroupBox6->setGeometry(1, 142, 384, 57);
    ListAddFunc = MakeCombo(GroupBox6, 16, 25, 353);

    BitBtn1 = MakeDialogButton(this, DialogButtonRole::Ok, QRect(148, 208, 75, 25));

    FormCreate();
}

void TParamDlg::FormCreate()
{
    MesureFunc->addItems({QStringLiteral("Линейный размер"), QStringLiteral("Площадь"), QStringLiteral("Периметр")});
    SelectIndex(MesureFunc, 0);
    RasprFunc->addItems({QStringLiteral("Авто"), QStringLiteral("Годена-Андреева"), QStringLiteral("Розина-Раммлера"),
                         QStringLiteral("Норамльного распределения"), QStringLiteral("Лог. норм. распределения")});
    SelectIndex(RasprFunc, 0);
    // An index of -1 leaves the user function list with no selection and an empty field.
    SelectIndex(ListAddFunc, -1);
}

int TParamDlg::SelectedIndex(const QComboBox* combo)
{
    const QString text = combo->currentText();
    const int current = combo->currentIndex();
    // The current index counts only while the field still shows that item's text. Otherwise the
    // typed text is looked up exactly, case included. For example, with "Площадь" current and
    // "Периметр" typed, the result is 2, and text matching no item gives -1.
    if (current >= 0 && combo->itemText(current) == text)
        return current;
    return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TParamDlg::SelectIndex(QComboBox* combo, int index)
{
    if (index >= 0 && index < combo->count()) {
        combo->setCurrentIndex(index);
        combo->setEditText(combo->itemText(index));
        ShowTextStart(combo);
    } else {
        // The field is cleared along with the index, so no earlier text is left for SelectedIndex
        // to match.
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
    }
}

void TParamDlg::ShowTextStart(QComboBox* combo)
{
    // A combo that is not editable has no line edit, and then nothing is done.
    if (QLineEdit* edit = combo->lineEdit())
        edit->setCursorPosition(0);
}

} // namespace druvik
