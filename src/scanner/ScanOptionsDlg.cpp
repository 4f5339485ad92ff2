/*
 * Builds the modal settings dialog for an open ScanDevice, with one editor per option that holds a
 * single value or is a button. The main scan options come first in a fixed order, and the device's
 * other settable options follow in a scrolled group under the device's own headings. Each edit
 * goes to the device at once through Changed or Pressed. AfterSet then reads back what the device
 * took, for that row alone or, when the library flags that options must be read anew, through
 * Reload. Reload rebuilds the form only when the options' shape differs from FShape, recorded at
 * the last Build; otherwise it refreshes every row through Apply, the one place that fills an
 * editor from the device.
 */
#include "scanner/ScanOptionsDlg.h"

#include "platform/Dialogs.h"
#include "platform/FormLook.h"
#include "scanner/ScannerLibrary.h"

#include <sane/saneopts.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace druvik::acquisition {
namespace {

// The options every scan is set up with, in the order they are shown.
const char* const MainOptions[] = {
    SANE_NAME_SCAN_SOURCE,     SANE_NAME_SCAN_MODE, SANE_NAME_BIT_DEPTH, SANE_NAME_SCAN_RESOLUTION,
    SANE_NAME_SCAN_TL_X,       SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y,
};

// Tells whether an option belongs to the top group, so that the loop over the other options in
// Build passes it over and it gets no second editor.
bool IsMainOption(const char* name)
{
    if (name == nullptr)
        return false;
    for (const char* m : MainOptions)
        if (std::strcmp(m, name) == 0)
            return true;
    return false;
}

// Only options one word long get a number, box or check box editor; arrays of words are left
// alone.
bool IsWord(const SANE_Option_Descriptor& d)
{
    return d.size == SANE_Int(sizeof(SANE_Word));
}

// Falls back to the option's name, and to an empty text when the name is null as well.
QString Title(const SANE_Option_Descriptor& d)
{
    const QString title = ScannerText(d.title);
    return title.isEmpty() ? QString::fromLatin1(d.name ? d.name : "") : title;
}

// A value shorter than a word reads as 0, so a row whose value is unknown or empty never reads
// past its bytes.
SANE_Word WordOf(const QByteArray& value)
{
    SANE_Word w = 0;
    if (value.size() >= qsizetype(sizeof w))
        std::memcpy(&w, value.constData(), sizeof w);
    return w;
}

QByteArray Bytes(SANE_Word w)
{
    return QByteArray(reinterpret_cast<const char*>(&w), sizeof w);
}

// What a SANE_Fixed holds: -32768 to 32767.99998.
constexpr double FixedMin = SANE_UNFIX(INT_MIN);
constexpr double FixedMax = SANE_UNFIX(INT_MAX);

// The fixed-point value nearest to a number shown, within range when the option has one
// (a field shows the ends of a range rounded to its decimals, which may lie just outside it).
SANE_Word FixedOf(double v, const SANE_Option_Descriptor& d)
{
    // Scales by 2^16 and rounds to the nearest unit, then clamps before the cast so a huge number
    // cannot overflow the word. For example, with a range maximum of 14149221 units (about
    // 215.89998), a field showing 215.90 gives 14149222, which the range clamp below brings back
    // to 14149221.
    SANE_Word w = SANE_Word(std::clamp(std::nearbyint(v * (1 << SANE_FIXED_SCALE_SHIFT)), double(INT_MIN),
                                       double(INT_MAX)));
    // A range whose min lies above its max is not applied, since std::clamp needs min <= max.
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range != nullptr
        && d.constraint.range->min <= d.constraint.range->max)
        w = std::clamp(w, d.constraint.range->min, d.constraint.range->max);
    return w;
}

// An end of a fixed-point field's range as the field rounds it to its decimals, brought
// inward by a step of the decimals where the rounding goes past what SANE_Fixed holds.
double FieldEnd(double v, int decimals)
{
    // For example, the upper end of the unconstrained range, about 32767.99998, rounds to 32768.00
    // with 2 decimals, which SANE_Fixed cannot hold, so floor(3276799.998)/100 gives 32767.99
    // instead.
    const double scale = std::pow(10.0, decimals);
    const double shown = std::nearbyint(v * scale) / scale;
    if (shown > FixedMax)
        return std::floor(FixedMax * scale) / scale;
    if (shown < FixedMin)
        return std::ceil(FixedMin * scale) / scale;
    return shown;
}

// Decimals enough to show the step of a fixed-point range.
int DecimalsFor(double quant)
{
    // A zero or negative step says nothing about precision, so 2 decimals are used.
    if (quant <= 0)
        return 2;
    // Takes the fewest decimals (0 to 3) at which the step is a whole number within 1e-4. For
    // example, a step stored as 6553 units (about 0.099991) is 0.99991 after one decimal, off by
    // less than 1e-4, so 1 is returned; 4 is the most ever used.
    for (int d = 0; d < 4; ++d) {
        const double scaled = quant * std::pow(10.0, d);
        if (std::fabs(scaled - std::nearbyint(scaled)) < 1e-4)
            return d;
    }
    return 4;
}

QString NumberText(const SANE_Option_Descriptor& d, SANE_Word w)
{
    // Fixed values are shown in the user's locale with up to 10 significant digits; integers are
    // shown as they are.
    const QString number = d.type == SANE_TYPE_FIXED ? QLocale().toString(SANE_UNFIX(w), 'g', 10) : QString::number(w);
    return number + ScanOptionsDlg::UnitSuffix(d.unit);
}

// A value of a list option for the user. The standard scan modes have the program's own
// names: the library's translations call the grey mode "Чёрно-белый", which in this
// program means a picture of black and white only.
QString ValueText(const SANE_Option_Descriptor& d, const char* value)
{
    // Only the standard mode values get the program's names; any other value falls through to the
    // library's text.
    if (d.name != nullptr && std::strcmp(d.name, SANE_NAME_SCAN_MODE) == 0) {
        struct Mode {
            const char* value;
            const char* text;
        };
        static const Mode modes[] = {
            {SANE_VALUE_SCAN_MODE_LINEART, "Черно-белый (1 бит)"},
            {SANE_VALUE_SCAN_MODE_GRAY, "Оттенки серого"},
            {SANE_VALUE_SCAN_MODE_COLOR, "Цветной"},
        };
        // Compared without regard to case.
        for (const Mode& m : modes)
            if (qstricmp(value, m.value) == 0)
                return QString::fromUtf8(m.text);
    }
    return ScannerText(value);
}

// The items of a list option: their texts for the user and the values for the device.
QList<QPair<QString, QVariant>> ListItems(const SANE_Option_Descriptor& d)
{
    QList<QPair<QString, QVariant>> items;
    if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list != nullptr) {
        // Element 0 of a word list holds the count, and the items follow from element 1.
        const SANE_Word n = d.constraint.word_list[0];
        // Both loops stop at 10000 items, whatever count or terminator the device gives.
        for (SANE_Word i = 1; i <= n && i <= 10000; ++i)
            items.append({NumberText(d, d.constraint.word_list[i]), QVariant(int(d.constraint.word_list[i]))});
    } else if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list != nullptr) {
        for (int i = 0; d.constraint.string_list[i] != nullptr && i < 10000; ++i) {
            const char* s = d.constraint.string_list[i];
            // The item's data is the device's own string, which Apply later matches against the
            // value read back.
            items.append({ValueText(d, s), QVariant(QByteArray(s))});
        }
    }
    return items;
}

// A list as wide as the form leaves room for, whatever the length of its texts.
QComboBox* NewListBox()
{
    auto* box = new QComboBox;
    // The list's width follows the minimum contents length and not its longest text, so long
    // device strings do not widen the dialog.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    return box;
}

} // namespace

QString ScanOptionsDlg::UnitSuffix(SANE_Unit unit)
{
    // An unknown unit, or one without a unit, gets no suffix.
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return QStringLiteral(" пикс.");
    case SANE_UNIT_BIT:
        return QStringLiteral(" бит");
    case SANE_UNIT_MM:
        return QStringLiteral(" мм");
    case SANE_UNIT_DPI:
        return QStringLiteral(" т/дюйм");
    case SANE_UNIT_PERCENT:
        return QStringLiteral(" %");
    case SANE_UNIT_MICROSECOND:
        return QStringLiteral(" мкс");
    default:
        return {};
    }
}

// The dialog keeps a reference to the device, so the device must outlive it; every editor reads
// and writes through FDevice.
ScanOptionsDlg::ScanOptionsDlg(ScanDevice& device, const QString& source, QWidget* parent)
    : QDialog(parent), FDevice(device)
{
    setObjectName(QStringLiteral("ScanOptionsDlg"));
    setWindowTitle(QStringLiteral("Параметры сканирования"));
    setFont(FormFont());
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    SourceLabel = new QLabel(QStringLiteral("Источник: %1").arg(source), this);
    layout->addWidget(SourceLabel);

    MainGroup = new QGroupBox(QStringLiteral("Сканирование"), this);
    auto* mainLayout = new QVBoxLayout(MainGroup);
    mainLayout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(MainGroup);

    OtherGroup = new QGroupBox(QStringLiteral("Другие параметры устройства"), this);
    auto* otherLayout = new QVBoxLayout(OtherGroup);
    otherLayout->setContentsMargins(4, 4, 4, 4);
    OtherScroll = new QScrollArea(OtherGroup);
    OtherScroll->setWidgetResizable(true);
    OtherScroll->setFrameShape(QFrame::NoFrame);
    otherLayout->addWidget(OtherScroll);
    layout->addWidget(OtherGroup, 1);

    auto* buttons = new QDialogButtonBox(this);
    BtnScan = buttons->addButton(QStringLiteral("Сканировать"), QDialogButtonBox::AcceptRole);
    BtnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    BtnScan->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Build runs before the window is sized and centred, so the size applies to the filled form.
    Build();
    resize(560, 640);
    CentreOnScreen(*this);
}

// Finds an editor by its object name, which MakeEditor sets to the option's name; the first match
// is returned and nullptr when none has that name.
QWidget* ScanOptionsDlg::Editor(const QString& name) const
{
    for (const Row& row : FRows)
        if (row.Editor->objectName() == name)
            return row.Editor;
    return nullptr;
}

// Gives a placeholder entry for each unreadable descriptor, so that entries stay aligned with
// option indexes and a change in which options are readable also counts as a change of shape.
std::vector<ScanOptionsDlg::Shape> ScanOptionsDlg::CurrentShape() const
{
    std::vector<Shape> shape;
    const int count = FDevice.Count();
    for (int i = 0; i < count; ++i) {
        const SANE_Option_Descriptor* d = FDevice.Descriptor(i);
        if (d == nullptr)
            shape.push_back({{}, SANE_TYPE_GROUP, 0, SANE_CONSTRAINT_NONE});
        else
            shape.push_back({QByteArray(d->name ? d->name : ""), d->type, d->size, d->constraint_type});
    }
    return shape;
}

void ScanOptionsDlg::Build()
{
    // Rows are dropped first because each holds an option index and editors that are about to be
    // replaced.
    FRows.clear();
    FShape = CurrentShape();

    // The old controls go once the signal that may have come from one of them is handled.
    if (FMainContent) {
        FMainContent->hide();
        FMainContent->deleteLater();
    }
    FMainContent = new QWidget(MainGroup);
    MainGroup->layout()->addWidget(FMainContent);
    auto* mainForm = new QFormLayout(FMainContent);
    // The scroll area gives up the old content before the new one is set at the end of Build.
    if (QWidget* old = OtherScroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto* otherContent = new QWidget;
    auto* otherForm = new QFormLayout(otherContent);

    // Returns false when the option gets no editor (an array, a bool that is not a word, an
    // unknown type), and then no row or label is added. Check boxes and buttons carry their title
    // on the editor itself, so they take the whole row.
    auto addRow = [this](QFormLayout* form, int index, const SANE_Option_Descriptor& d) {
        QWidget* editor = MakeEditor(index, d);
        if (editor == nullptr)
            return false;
        Row row;
        row.Index = index;
        row.Editor = editor;
        const QString tip = ScannerText(d.desc);
        editor->setToolTip(tip);
        if (d.type == SANE_TYPE_BOOL || d.type == SANE_TYPE_BUTTON) {
            form->addRow(editor);
        } else {
            row.Label = new QLabel(Title(d) + QLatin1Char(':'));
            row.Label->setToolTip(tip);
            form->addRow(row.Label, editor);
        }
        FRows.push_back(row);
        return true;
    };

    // Walks MainOptions in their own order, so the top group follows that order and not the
    // device's; only the first option of each name is used.
    const int count = FDevice.Count();
    for (const char* name : MainOptions)
        for (int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = FDevice.Descriptor(i);
            if (d != nullptr && d->name != nullptr && std::strcmp(d->name, name) == 0) {
                addRow(mainForm, i, *d);
                break;
            }
        }

    // The device's own groups become headings over their options. A heading that reads
    // as the title of a field above ("Scan Mode" over the rest of the mode's group, beside
    // the field "Scan mode") is not shown again; a line parts its options from those before.
    QStringList shownTitles;
    // At this point FRows holds only the main rows, so only their titles are checked against the
    // group headings.
    for (const Row& row : FRows)
        if (const SANE_Option_Descriptor* d = FDevice.Descriptor(row.Index))
            shownTitles << Title(*d);
    QString heading;
    bool grouped = false; // a group began since the last option shown
    bool others = false;
    // A heading is only shown once an option after it gets its row, so a group whose options are
    // all main or read-only leaves no trace.
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = FDevice.Descriptor(i);
        if (d == nullptr)
            continue;
        if (d->type == SANE_TYPE_GROUP) {
            heading = Title(*d);
            grouped = true;
            continue;
        }
        if (IsMainOption(d->name) || !SANE_OPTION_IS_SETTABLE(d->cap))
            continue;
        if (grouped && shownTitles.contains(heading, Qt::CaseInsensitive)) {
            // The dividing line is left out when nothing is above it in the form.
            if (otherForm->rowCount() > 0) {
                auto* line = new QFrame;
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Sunken);
                otherForm->addRow(line);
            }
        } else if (grouped && !heading.isEmpty()) {
            auto* label = new QLabel(heading);
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
            otherForm->addRow(label);
        }
        grouped = false;
        // addRow is called first, so that the short-circuit of || never skips it once an earlier
        // row has set others.
        others = addRow(otherForm, i, *d) || others;
    }
    OtherScroll->setWidget(otherContent);
    // The group is hidden when not one of the other options got an editor.
    OtherGroup->setVisible(others);

    // Editors are filled only after both forms exist, and SetShownEnds then uses the values those
    // calls read.
    for (Row& row : FRows)
        Apply(row);
    SetShownEnds();
}

void ScanOptionsDlg::SetShownEnds()
{
    // A device may hold a number outside its own range; its field then shows the
    // nearest end of the range. That end is set on the device, so that the scan is
    // made with what the dialog shows.
    bool reload = false;
    // For example, with a range of 0 to 100 and a device value of 120, the field can only show
    // 100, so 100 is set on the device and the row is read again.
    for (Row& row : FRows) {
        const SANE_Option_Descriptor* d = FDevice.Descriptor(row.Index);
        if (d == nullptr || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || !IsWord(*d)
            || d->constraint_type != SANE_CONSTRAINT_RANGE || d->constraint.range == nullptr
            || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap))
            continue;
        // A row whose value could not be read is left alone.
        if (!row.Known)
            continue;
        const SANE_Range& range = *d->constraint.range;
        const SANE_Word w = WordOf(row.Value);
        // A range with min above max is skipped, since nothing can be clamped to it.
        if (range.min > range.max || (w >= range.min && w <= range.max))
            continue;
        SANE_Int info = 0;
        if (FDevice.Set(row.Index, Bytes(std::clamp(w, range.min, range.max)), &info) == SANE_STATUS_GOOD)
            reload = reload || (info & SANE_INFO_RELOAD_OPTIONS) != 0;
        Apply(row);
    }
    // A single Reload after the loop covers every set that asked for the options to be read anew.
    if (reload)
        Reload();
}

QWidget* ScanOptionsDlg::MakeEditor(int index, const SANE_Option_Descriptor& d)
{
    QWidget* editor = nullptr;
    switch (d.type) {
    case SANE_TYPE_BOOL:
        if (IsWord(d)) {
            auto* box = new QCheckBox(Title(d));
            // Each editor's signal carries its option index, which Changed and Pressed use to look
            // up the descriptor again at the time of the change.
            connect(box, &QCheckBox::toggled, this,
                    [this, index](bool on) { Changed(index, Bytes(on ? SANE_TRUE : SANE_FALSE)); });
            editor = box;
        }
        break;
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED:
        if (!IsWord(d)) // arrays (gamma tables and the like) are left as the device has them
            break;
        if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            auto* box = NewListBox();
            connect(box, &QComboBox::currentIndexChanged, this, [this, index, box](int i) {
                if (i >= 0)
                    Changed(index, Bytes(SANE_Word(box->itemData(i).toInt())));
            });
            editor = box;
        } else if (d.type == SANE_TYPE_INT) {
            auto* spin = new QSpinBox;
            // Without keyboard tracking the value is sent once the user finishes typing or steps,
            // not at each key, since each set goes to the device.
            spin->setKeyboardTracking(false);
            connect(spin, &QSpinBox::valueChanged, this, [this, index](int v) { Changed(index, Bytes(SANE_Word(v))); });
            editor = spin;
        } else {
            auto* spin = new QDoubleSpinBox;
            spin->setKeyboardTracking(false);
            connect(spin, &QDoubleSpinBox::valueChanged, this,
                    [this, index](double v) {
                        // The descriptor is fetched when the value changes, so the clamp uses the
                        // range the device has then.
                        if (const SANE_Option_Descriptor* option = FDevice.Descriptor(index))
                            Changed(index, Bytes(FixedOf(v, *option)));
                    });
            editor = spin;
        }
        break;
    case SANE_TYPE_STRING:
        if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            auto* box = NewListBox();
            connect(box, &QComboBox::currentIndexChanged, this, [this, index, box](int i) {
                if (i >= 0)
                    Changed(index, box->itemData(i).toByteArray());
            });
            editor = box;
        } else {
            auto* edit = new QLineEdit;
            connect(edit, &QLineEdit::editingFinished, this,
                    [this, index, edit] { Changed(index, edit->text().toUtf8()); });
            editor = edit;
        }
        break;
    case SANE_TYPE_BUTTON: {
        auto* button = new QPushButton(Title(d));
        // Not auto-default, so Enter in the dialog goes to the default button, "Сканировать", and
        // not to a device button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, index] { Pressed(index); });
        editor = button;
        break;
    }
    default:
        break;
    }
    if (editor)
        editor->setObjectName(QString::fromLatin1(d.name ? d.name : ""));
    return editor;
}

void ScanOptionsDlg::Apply(Row& row)
{
    // The row is cleared first, so an option that is gone or cannot be read leaves Known false and
    // an empty value.
    row.Known = false;
    row.Value.clear();
    const SANE_Option_Descriptor* d = FDevice.Descriptor(row.Index);
    if (d == nullptr)
        return;
    const bool active = SANE_OPTION_IS_ACTIVE(d->cap);
    // An inactive or read-only option keeps its editor but disabled, and its label follows.
    row.Editor->setEnabled(active && SANE_OPTION_IS_SETTABLE(d->cap));
    if (row.Label)
        row.Label->setEnabled(row.Editor->isEnabled());
    QByteArray& value = row.Value;
    const bool known = row.Known = active && HoldsValue(*d) && FDevice.Get(row.Index, value);

    // Changed ignores calls while FApplying is set, and the blocker holds back the editor's own
    // signals, so filling an editor never writes a value back to the device.
    FApplying = true;
    const QSignalBlocker blocker(row.Editor);
    if (auto* box = qobject_cast<QCheckBox*>(row.Editor)) {
        box->setChecked(known && WordOf(value) != SANE_FALSE);
    } else if (auto* spin = qobject_cast<QSpinBox*>(row.Editor)) {
        // Without a range the box takes any int; a step of 0 or less becomes 1.
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
            spin->setRange(d->constraint.range->min, d->constraint.range->max);
            spin->setSingleStep(d->constraint.range->quant > 0 ? d->constraint.range->quant : 1);
        } else {
            spin->setRange(INT_MIN, INT_MAX);
            spin->setSingleStep(1);
        }
        spin->setSuffix(UnitSuffix(d->unit));
        // When the value is unknown, the box keeps whatever it showed before.
        if (known)
            spin->setValue(WordOf(value));
    } else if (auto* fixedSpin = qobject_cast<QDoubleSpinBox*>(row.Editor)) {
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
            const double quant = SANE_UNFIX(d->constraint.range->quant);
            const int decimals = DecimalsFor(quant);
            fixedSpin->setDecimals(decimals);
            // Both ends go through FieldEnd so that the shown range stays within what SANE_Fixed
            // can hold; the clamp in FixedOf brings a rounded end back inside the device's range.
            fixedSpin->setRange(FieldEnd(SANE_UNFIX(d->constraint.range->min), decimals),
                                FieldEnd(SANE_UNFIX(d->constraint.range->max), decimals));
            fixedSpin->setSingleStep(quant > 0 ? quant : 0.1);
        } else {
            fixedSpin->setDecimals(2);
            fixedSpin->setRange(FieldEnd(FixedMin, 2), FieldEnd(FixedMax, 2));
            fixedSpin->setSingleStep(0.1);
        }
        fixedSpin->setSuffix(UnitSuffix(d->unit));
        if (known)
            fixedSpin->setValue(SANE_UNFIX(WordOf(value)));
    } else if (auto* list = qobject_cast<QComboBox*>(row.Editor)) {
        const QList<QPair<QString, QVariant>> items = ListItems(*d);
        // The items are rebuilt only when their texts or values differ, so an unchanged list keeps
        // its state while the options are read anew.
        bool same = list->count() == items.size();
        for (int i = 0; same && i < items.size(); ++i)
            same = list->itemText(i) == items[i].first && list->itemData(i) == items[i].second;
        if (!same) {
            list->clear();
            for (const auto& [text, itemValue] : items)
                list->addItem(text, itemValue);
        }
        int current = -1;
        if (known) {
            // A string value is cut at its first zero, the same form as the item data built in
            // ListItems.
            const QVariant wanted = d->type == SANE_TYPE_STRING ? QVariant(QByteArray(value.constData()))
                                                                : QVariant(int(WordOf(value)));
            current = list->findData(wanted);
        }
        // Index -1 leaves the list blank when the value is unknown or is not one of the items.
        list->setCurrentIndex(current);
    } else if (auto* edit = qobject_cast<QLineEdit*>(row.Editor)) {
        // One byte of the option's size is left for the terminating zero. The length limit counts
        // characters, not UTF-8 bytes, so ScanDevice::Set still cuts the text to fit.
        edit->setMaxLength(d->size > 1 ? int(d->size - 1) : 1);
        edit->setText(known ? QString::fromUtf8(value.constData()) : QString());
    }
    FApplying = false;
}

void ScanOptionsDlg::Reload()
{
    // Only names, types, sizes and constraint kinds are compared; new list items or ranges under
    // the same shape are taken up by Apply.
    if (CurrentShape() != FShape) {
        Build();
        return;
    }
    for (Row& row : FRows)
        Apply(row);
}

void ScanOptionsDlg::Changed(int index, const QByteArray& value)
{
    // Set while an editor is being filled from the device, so that value is not sent back.
    if (FApplying)
        return;
    SANE_Int info = 0;
    const SANE_Status status = FDevice.Set(index, value, &info);
    AfterSet(index, status, info);
}

void ScanOptionsDlg::Pressed(int index)
{
    SANE_Int info = 0;
    const SANE_Status status = FDevice.Press(index, &info);
    AfterSet(index, status, info);
}

void ScanOptionsDlg::AfterSet(int index, SANE_Status status, SANE_Int info)
{
    // A refused value is reported, and then the row is read again below, so the editor goes back
    // to what the device holds.
    if (status != SANE_STATUS_GOOD) {
        const SANE_Option_Descriptor* d = FDevice.Descriptor(index);
        AppDialogs().ShowMessage(QStringLiteral("Не удалось установить параметр «%1»: %2.")
                                     .arg(d ? Title(*d) : QString::number(index), StatusText(status)));
    }
    // Reload may rebuild the form and replace the editor that sent the signal; Build deletes the
    // old one only later.
    if (status == SANE_STATUS_GOOD && (info & SANE_INFO_RELOAD_OPTIONS)) {
        Reload();
        return;
    }
    // The value the device took, which may be the nearest it can do, or the old one.
    for (Row& row : FRows)
        if (row.Index == index)
            Apply(row);
}

} // namespace druvik::acquisition
