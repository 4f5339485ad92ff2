/*
 * Keeps the statistics window's cells in one flat row-major vector behind a Qt table model. A
 * table view shows them, with the hidden column 0 shown instead as the vertical header. Edits
 * arrive through setData, which refuses column 0; bulk writers call SetCellQuiet and then one
 * Changed call. The delegate tracks the open editor, so CommitEdit can push unfinished text into
 * the model before cells are read.
 */
#include "StatGrid.h"

#include <QHeaderView>
#include <QLineEdit>

namespace druvik {

// All RowCount × ColCount cells exist from the start as empty strings. Index maps row 2, column 1
// to 2 × 3 + 1 = 7.
StatGridModel::StatGridModel(QObject* parent)
    : QAbstractTableModel(parent), FCells(static_cast<size_t>(RowCount) * ColCount)
{
}

void StatGridModel::SetCell(int col, int row, const QString& text)
{
    FCells[Index(col, row)] = text;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    // Column 0 appears only as the vertical header, so a change to it must refresh that header as
    // well.
    if (col == 0)
        emit headerDataChanged(Qt::Vertical, row, row);
}

void StatGridModel::Changed(int firstRow, int lastRow)
{
    // An empty or reversed range signals nothing.
    if (lastRow < firstRow)
        return;
    emit dataChanged(index(firstRow, 0), index(lastRow, ColCount - 1), {Qt::DisplayRole, Qt::EditRole});
    emit headerDataChanged(Qt::Vertical, firstRow, lastRow);
}

int StatGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount;
}

int StatGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant StatGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Cell(index.column(), index.row());
}

bool StatGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Column 0 refuses edits here as well as in flags, so only SetCell or SetCellQuiet can change
    // it.
    if (!index.isValid() || role != Qt::EditRole || index.column() == 0)
        return false;
    SetCell(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags StatGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant StatGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The fixed first column is drawn as the vertical header.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole && section >= 0 && section < RowCount)
        return Cell(0, section);
    return {};
}

QWidget* StatGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setFrame(false);
    // Because FEditor is a QPointer, it drops to null by itself if the editor is deleted
    // elsewhere.
    FEditor = editor;
    return editor;
}

void StatGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Only the remembered editor clears the reference, so destroying an older editor after a newer
    // one opened keeps the newer one.
    if (FEditor == editor)
        FEditor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

StatGrid::StatGrid(QWidget* parent) : QTableView(parent)
{
    FModel = new StatGridModel(this);
    FDelegate = new StatGridDelegate(this);
    setModel(FModel);
    setItemDelegate(FDelegate);

    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(false);
    setColumnHidden(0, true); // shown by the vertical header
    setColumnWidth(1, 113);
    setColumnWidth(2, 110);

    QHeaderView* fixed = verticalHeader();
    fixed->setSectionResizeMode(QHeaderView::Fixed);
    fixed->setMinimumSectionSize(10);
    fixed->setDefaultSectionSize(24);
    fixed->setFixedWidth(34);
    fixed->setSectionsClickable(false);
    fixed->setHighlightSections(false);
    fixed->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setShowGrid(true);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Starts on row 0, column 1, the first cell that is both visible and editable.
    setCurrentIndex(FModel->index(0, 1));
}

int StatGrid::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : 0;
}

void StatGrid::SetRow(int row)
{
    const QModelIndex i = currentIndex();
    // Keeps the current column, or takes column 1 when no cell is current.
    setCurrentIndex(FModel->index(row, i.isValid() ? i.column() : 1));
}

void StatGrid::CommitEdit()
{
    if (QWidget* editor = FDelegate->OpenEditor()) {
        // The commit must come before closeEditor, which destroys the editor through destroyEditor
        // and so clears the delegate's reference.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

} // namespace druvik
