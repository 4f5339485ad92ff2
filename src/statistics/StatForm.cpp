/*
 * Builds the statistics window and keeps its sample in the grid as text: column 0 numbers the
 * rows, column 1 holds sizes and column 2 holds counts. Each tool-bar command first ends a pending
 * cell edit and then reads the grid into a TSizeSample with GetData. It works on that copy and,
 * where the sample changes, writes it back with SetData; summaries go to the results log instead.
 * The clipboard commands move the two data columns as TAB- and LF-separated text within
 * ClipboardLimit characters. Activation and closing are reported to the StatHost until FormClose
 * has run.
 */
#include "StatForm.h"

#include "core/NumberText.h"
#include "platform/Dialogs.h"
#include "platform/FormLook.h"
#include "platform/SpeedButton.h"
#include "platform/SpinEdit.h"
#include "statistics/GroupDlg.h"
#include "statistics/Grouping.h"
#include "statistics/ResultsLog.h"
#include "statistics/StatGrid.h"
#include "statistics/StatHost.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace druvik {

namespace {

// Number format F of the window: six significant digits, three decimals.
QString F(long double value)
{
    return QString::fromStdString(FormatFixed(value, 6, 3));
}

// A whole number written as such: optional spaces and sign, then digits.
bool LooksWhole(const std::string& text)
{
    // Example: " -12 " passes, while "12a", "+" and "" fail; the last two fail because they have
    // no digit.
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    while (i < n && text[i] == ' ')
        ++i;
    return digits > 0 && i == n;
}

// A count cell: a whole number of 0..65535; any text that is no whole number
// reads as 1 (one particle). A whole number outside that range is refused
// rather than turned into another count.
uint16_t ReadCount(const QString& cell, int row)
{
    const std::string text = cell.toStdString();
    long long v = 0;
    const bool whole = ParseInt(text, v);
    // Example: "70000" and "-3" raise GridDataError naming the 1-based row, while "abc" or an
    // empty cell counts as one particle; a text that LooksWhole accepts but ParseInt rejects is
    // refused as well.
    if (whole && v >= 0 && v <= 65535)
        return static_cast<uint16_t>(v);
    if (whole || LooksWhole(text))
        throw GridDataError(QStringLiteral("Количество частиц в строке %1 должно быть от 0 до 65535: %2")
                                .arg(row + 1)
                                .arg(cell)
                                .toStdString());
    return 1;
}

// Removes the 1-based entry at position by shifting the later entries down one and zeroing the
// vacated last slot; it needs 1 <= position <= Count. Example: Count 3 and position 2 give
// Values[2] = old Values[3], slot 3 zeroed and Count 2.
void RemoveEntry(TSizeSample& s, int position)
{
    for (int k = position + 1; k <= s.Count; ++k) {
        s.Values[k - 1] = s.Values[k];
        s.Counts[k - 1] = s.Counts[k];
    }
    s.Values[s.Count] = 0;
    s.Counts[s.Count] = 0;
    --s.Count;
}

} // namespace

TStatForm::TStatForm(StatHost* host, QWidget* parent) : QWidget(parent), Host(host)
{
    setFont(FormFont());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tool bar and its buttons, in their order along it.
    BarSelect = new QFrame(this);
    BarSelect->setFrameStyle(QFrame::Panel | QFrame::Raised);
    BarSelect->setFixedHeight(29);
    layout->addWidget(BarSelect);
    struct Entry {
        QToolButton*& Button;
        const char* Picture;
        const char* Hint;
    };
    const Entry entries[] = {
        {BtnDelSel, "del-sel", "Удалить строку"},
        {BtnAddSel, "add-sel", "Добавить строку"},
        {BtnMeanSel, "mean-sel", "Среднее значение"},
        {BtnSumSel, "sum-sel", "Сумма"},
        {BtnMinSel, "min-sel", "Минимальное значение"},
        {BtnMaxSel, "max-sel", "Максимальное значение"},
        {BtnFSel, "f-sel", "Функция пользователя"},
        {BtnGroup, "group", "Группировка данных"},
        {BtnCalcStat, "calc-stat", "Расчет параметров статистических распределений"},
        {BtnToExcel, "to-excel", "Экспорт данных в Excel"},
        {BtnToWord, "to-word", "Экспорт результатов в Word"},
        {BtnSaveResults, "save-results", "Сохранить результаты"},
    };
    // The buttons are 25 pixels wide and placed edge to edge from x = 2, so the twelve of them end
    // at x = 302.
    int x = 2;
    for (const Entry& e : entries) {
        e.Button = AddButton(x, e.Picture, e.Hint);
        x += 25;
    }

    // The column captions.
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFixedHeight(29);
    layout->addWidget(Panel1);
    auto caption = [this](int left, const QString& text) {
        auto* label = new QLabel(text, Panel1);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
        label->setPalette(pal);
        label->adjustSize();
        label->move(left, 9);
        return label;
    };
    Label3 = caption(2, QStringLiteral("№ п/п"));
    Label4 = caption(48, QStringLiteral("D(L, P, S), мкм"));
    Label5 = caption(206, QStringLiteral("N"));

    StringGrid = new StatGrid(this);
    // 255 pixels high at the window's own size; a smaller window (tiled among many) shrinks the
    // grid down to a few rows rather than pushing the window past its tile.
    StringGrid->setMinimumHeight(100);
    StringGrid->setMaximumHeight(255);
    StringGrid->setStatusTip(QStringLiteral("Данные о дисперсности"));
    StringGrid->viewport()->setStatusTip(StringGrid->statusTip());
    layout->addWidget(StringGrid);

    auto* log = new ResultsLog(this);
    Memo = log;
    // Stretch 1 gives the log all the height left over once the grid has taken its at most 255
    // pixels.
    layout->addWidget(Memo, 1);

    connect(BtnDelSel, &QToolButton::clicked, this, [this] { RunCommand(&TStatForm::DelSelClick); });
    connect(BtnAddSel, &QToolButton::clicked, this, [this] { RunCommand(&TStatForm::AddSelClick); });
    // The four summaries share one handler that tells them apart by the button pointer, so they
    // end the edit and enter the guard here rather than through RunCommand, which takes only
    // parameterless members.
    for (QToolButton* b : {BtnMeanSel, BtnSumSel, BtnMinSel, BtnMaxSel})
        connect(b, &QToolButton::clicked, this, [this, b] {
            StringGrid->CommitEdit();
            Guarded([this, b] { CalcSelClick(b); });
        });
    connect(BtnFSel, &QToolButton::clicked, this, [this] { RunCommand(&TStatForm::FSelClick); });
    connect(BtnGroup, &QToolButton::clicked, this, [this] { RunCommand(&TStatForm::BtnGroupClick); });
    connect(BtnCalcStat, &QToolButton::clicked, this, [this] { RunCommand(&TStatForm::BtnCalcStatClick); });
    connect(BtnToExcel, &QToolButton::clicked, this, [this] { RunCommand(&TStatForm::ToExcelClick); });
    connect(BtnToWord, &QToolButton::clicked, this, [this] { RunCommand(&TStatForm::ToWordClick); });
    connect(BtnSaveResults, &QToolButton::clicked, this, [this] { RunCommand(&TStatForm::SaveResultsClick); });

    FormCreate();
}

QToolButton* TStatForm::AddButton(int x, const char* picture, const char* hint)
{
    // A speed button never takes the focus from the grid.
    return SpeedButton(BarSelect, QRect(x, 2, 25, 25), QString::fromUtf8(hint), ResourceIcon(QLatin1String(picture)),
                       QSize(20, 20));
}

QSize TStatForm::sizeHint() const
{
    // The client area of the 623 x 392 window.
    return {615, 365};
}

void TStatForm::RunCommand(void (TStatForm::*command)())
{
    // Ending the edit first puts text still being typed into the model, so the command reads what
    // the user sees.
    StringGrid->CommitEdit();
    Guarded([this, command] { (this->*command)(); });
}

ResultsLog* TStatForm::Log() const
{
    // Memo is created as a ResultsLog in the constructor, and that is what makes this cast hold.
    return static_cast<ResultsLog*>(Memo);
}

void TStatForm::AppendLine(const QString& line)
{
    Log()->AppendLine(line);
}

// ---- The grid as the store of the sample ----

void TStatForm::FormCreate()
{
    StatGridModel* m = StringGrid->Model();
    // The row numbers are set quietly and then announced with one Changed over all rows, instead
    // of one notice per cell.
    for (int r = 0; r < GridRows; ++r)
        m->SetCellQuiet(0, r, QString::number(r + 1));
    m->Changed(0, GridRows - 1);
}

void TStatForm::ClearData()
{
    StringGrid->CommitEdit();
    StatGridModel* m = StringGrid->Model();
    for (int r = 0; r < GridRows; ++r) {
        m->SetCellQuiet(1, r, QString());
        m->SetCellQuiet(2, r, QString());
    }
    m->Changed(0, GridRows - 1);
}

void TStatForm::GetData(TSizeSample& Sample)
{
    StringGrid->CommitEdit();
    const StatGridModel* m = StringGrid->Model();
    // Rows map to 1-based entries, and reading stops at the first row whose size is not a number.
    // Example: sizes "1.5", "2", "" with counts "3", "x" give Count 2 with counts 3 and 1; filled
    // rows below the gap are ignored.
    for (int i = 1; i <= GridRows; ++i) {
        const int r = i - 1;
        long double v = 0;
        if (!ParseNumber(m->Cell(1, r).toStdString(), v)) {
            Sample.Count = static_cast<uint16_t>(i - 1);
            return;
        }
        Sample.Values[i] = Real48(v);
        Sample.Counts[i] = ReadCount(m->Cell(2, r), r);
    }
    Sample.Count = GridRows;
}

void TStatForm::SetData(const TSizeSample& Sample)
{
    // Clearing first ensures that no rows of a longer earlier sample remain below the new one;
    // ClearData has already announced every row, and the max below keeps the range valid when n is
    // 0.
    ClearData();
    StatGridModel* m = StringGrid->Model();
    const int n = std::min<int>(Sample.Count, GridRows);
    for (int i = 1; i <= n; ++i) {
        m->SetCellQuiet(1, i - 1, F(Sample.Values[i]));
        m->SetCellQuiet(2, i - 1, QString::number(Sample.Counts[i]));
    }
    m->Changed(0, std::max(n - 1, 0));
}

// ---- Clipboard ----

QString TStatForm::SampleText()
{
    StringGrid->CommitEdit();
    const StatGridModel* m = StringGrid->Model();
    QString text;
    for (int r = 0; r < GridRows; ++r) {
        const QString& size = m->Cell(1, r);
        const QString& count = m->Cell(2, r);
        // The text ends at the first row with both cells empty; a row with only one of its cells
        // filled is still written.
        if (size.isEmpty() && count.isEmpty())
            break;
        // The limit cuts only between lines, never inside a number.
        if (text.size() + size.size() + count.size() + 2 > ClipboardLimit)
            break;
        text += size;
        text += QLatin1Char('\t');
        text += count;
        text += QLatin1Char('\n');
    }
    return text;
}

void TStatForm::Copy()
{
    QApplication::clipboard()->setText(SampleText());
}

void TStatForm::Cut()
{
    const QString text = SampleText();
    QApplication::clipboard()->setText(text);
    // Only the rows that went to the clipboard are cleared: a grid whose text
    // passes the clipboard's limit keeps the rest where it was.
    const int rows = static_cast<int>(text.count(QLatin1Char('\n')));
    StatGridModel* m = StringGrid->Model();
    // rows is the number of lines written. When it reaches GridRows or the row after them is
    // empty, SampleText stopped at the end of the data rather than at the limit, and the whole
    // grid is cleared.
    if (rows >= GridRows || (m->Cell(1, rows).isEmpty() && m->Cell(2, rows).isEmpty())) {
        ClearData();
        return;
    }
    // Otherwise the limit cut the text short, and only the rows that were copied are emptied.
    for (int r = 0; r < rows; ++r) {
        m->SetCellQuiet(1, r, QString());
        m->SetCellQuiet(2, r, QString());
    }
    m->Changed(0, std::max(rows - 1, 0));
}

void TStatForm::Paste()
{
    StringGrid->CommitEdit();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText())
        return; // nothing to paste: the grid stays as it is
    PasteText(mime->text());
}

void TStatForm::PasteText(const QString& clipboardText)
{
    StringGrid->CommitEdit();
    QString text = clipboardText;
    // The kept text is at most ClipboardLimit - 1 characters long and ends in an LF, because the
    // search starts at index ClipboardLimit - 2: with 200000, an LF at index 199998 keeps 199999
    // characters.
    if (text.size() > ClipboardLimit - 1) {
        // Cut at the end of the last whole line within the limit.
        const int lf = static_cast<int>(text.lastIndexOf(QLatin1Char('\n'), ClipboardLimit - 2));
        if (lf < 0)
            return; // not one whole line fits: nothing is pasted
        text.truncate(lf + 1);
    }
    StatGridModel* m = StringGrid->Model();
    // Pasting starts at row 0 in the size column; column 0, which holds the row numbers, is never
    // written.
    int row = 0, col = 1, lastRow = 0;
    QString piece;
    // Writes the collected piece into the current cell, dropping it past the last row, and records
    // the row for the final Changed.
    auto put = [&] {
        if (row < GridRows) {
            m->SetCellQuiet(col, row, piece);
            lastRow = row;
        }
        piece.clear();
    };
    for (const QChar ch : std::as_const(text)) {
        if (row >= GridRows)
            break;
        switch (ch.unicode()) {
        // A CR is skipped, so CR LF line ends read as plain LF.
        case 13:
            break;
        case 9:
            put();
            // A TAB sends the next piece to the other data column.
            col = col == 1 ? 2 : 1;
            break;
        case 10:
            put();
            ++row;
            col = 1;
            break;
        default:
            piece += ch;
        }
    }
    // Writes the text after the last LF. When the text ends in an LF, this writes an empty size
    // into the row below the pasted lines, so GetData stops there.
    put();
    m->Changed(0, lastRow);
}

// ---- Tool-bar commands ----

void TStatForm::DelSelClick()
{
    TSizeSample s;
    GetData(s);
    if (s.Count == 0)
        return;
    // Below the last entry the last entry goes.
    const int p = std::min(StringGrid->Row() + 1, static_cast<int>(s.Count));
    RemoveEntry(s, p);
    SetData(s);
}

void TStatForm::AddSelClick()
{
    TSizeSample s;
    GetData(s);
    if (s.Count >= GridRows)
        return; // a full sample takes no further entry
    // Below the end of the sample the empty entry is appended after the last one.
    const int p = std::min(StringGrid->Row() + 1, s.Count + 1);
    // Working down from the top end moves each entry before its slot is overwritten.
    for (int k = s.Count; k >= p; --k) {
        s.Values[k + 1] = s.Values[k];
        s.Counts[k + 1] = s.Counts[k];
    }
    s.Values[p] = 0;
    s.Counts[p] = 0;
    ++s.Count;
    SetData(s);
}

void TStatForm::CalcSelClick(QAbstractButton* Sender)
{
    TSizeSample s;
    GetData(s);
    if (Sender == BtnMeanSel) {
        AppendLine(QStringLiteral("Среднее значение: ") + F(SampleMean(s)));
    } else if (Sender == BtnSumSel) {
        const QString values = F(SumValues(s.Count, s.Values));
        // The counts are summed in 32 bits, since 10000 counts of up to 65535 each can pass the
        // 16-bit range.
        const uint32_t counts = SumCounts(s.Count, s.Counts);
        AppendLine(QStringLiteral("Сумма значений: ") + values);
        AppendLine(QStringLiteral("Сумма количеств: ") + QString::number(counts));
    } else if (Sender == BtnMinSel) {
        AppendLine(QStringLiteral("Минимальное значение: ") + F(SampleMin(s.Count, s.Values)));
    } else if (Sender == BtnMaxSel) {
        AppendLine(QStringLiteral("Максимальное значение: ") + F(SampleMax(s.Count, s.Values)));
    }
}

// Logs the smallest and the largest size and the mean of the rest, while the grid keeps its
// sample. The strict comparisons pick the first of equal extremes, and the largest is sought only
// after the smallest is removed. Example: sizes 2, 5, 1, 9 log 1 and 9, then the mean over 2 and
// 5.
void TStatForm::FSelClick()
{
    TSizeSample s;
    GetData(s);
    if (s.Count < 2)
        return; // no two extremes to remove
    Real48 m = s.Values[1];
    int pos = 1;
    for (int i = 1; i <= s.Count; ++i)
        if (s.Values[i] < m) {
            m = s.Values[i];
            pos = i;
        }
    RemoveEntry(s, pos);
    Real48 M = s.Values[1];
    pos = 1;
    for (int i = 1; i <= s.Count; ++i)
        if (s.Values[i] > M) {
            M = s.Values[i];
            pos = i;
        }
    RemoveEntry(s, pos);
    AppendLine(QStringLiteral("Минимальное значение: ") + F(m) + QStringLiteral(" удалено"));
    AppendLine(QStringLiteral("Максимальное значение: ") + F(M) + QStringLiteral(" удалено"));
    AppendLine(QStringLiteral("Среднее значение оставшихся: ") + F(SampleMean(s)));
}

void TStatForm::BtnGroupClick()
{
    TSizeSample s;
    GetData(s);
    const GroupingSuggestion suggestion = SuggestGrouping(s);
    TGroupDlg& dlg = GroupDlgInstance();
    // The dialog opens with the grouping that SuggestGrouping proposes for this sample.
    dlg.SpinEdit1->SetValue(suggestion.Intervals);
    dlg.Edit1->setText(QString::fromStdString(FormatFixed(suggestion.Length, 3, 2)));
    dlg.SpinEdit2->SetValue(suggestion.Particles);
    // A cancelled dialog leaves the grid untouched.
    if (AppDialogs().Exec(&dlg) != QDialog::Accepted)
        return;
    try {
        // Each way reads only its own field, so an unreadable length fails
        // only the grouping by length.
        if (dlg.RadioButton1->isChecked())
            GroupByIntervals(s, dlg.SpinEdit1->Value());
        else if (dlg.RadioButton2->isChecked())
            GroupByLength(s, dlg.ReadLength());
        else if (dlg.RadioButton3->isChecked())
            GroupByParticles(s, dlg.SpinEdit2->Value());
    } catch (...) {
        AppDialogs().ShowMessage(QStringLiteral("Невозможно сгруппировать данные"));
    }
    // SetData runs after a failed grouping too, writing back s as the grouping left it.
    SetData(s);
}

// ---- Window life cycle ----

void TStatForm::FormActivate()
{
    // Once FormClose has run, activation changes no longer reach the host.
    if (Host && !FClosed)
        Host->SetSttActive(true);
}

void TStatForm::FormDeactivate()
{
    if (Host && !FClosed)
        Host->SetSttActive(false);
}

void TStatForm::FormClose()
{
    // A second close does nothing, so the host hears of the closing only once; it is told that the
    // window is inactive before it is told that the window is closing.
    if (FClosed)
        return;
    FClosed = true;
    if (Host) {
        Host->SetSttActive(false);
        Host->StatFormClosing(this);
    }
}

void TStatForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
    // The window is freed once closed: its frame in the main window, or itself.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->setAttribute(Qt::WA_DeleteOnClose);
    else
        setAttribute(Qt::WA_DeleteOnClose);
}

} // namespace druvik
