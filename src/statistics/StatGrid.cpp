#include "StatGrid.h"

#include <QHeaderView>
#include <QLineEdit>

namespace druvik {

TStatGridModel::TStatGridModel(QObject* parent)
    : QAbstractTableModel(parent), cells_(static_cast<size_t>(RowCount) * ColCount)
{
}

void TStatGridModel::SetCell(int col, int row, const QString& text)
{
    cells_[Index(col, row)] = text;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    if (col == 0)
        emit headerDataChanged(Qt::Vertical, row, row);
}

void TStatGridModel::Changed(int firstRow, int lastRow)
{
    if (lastRow < firstRow)
        return;
    emit dataChanged(index(firstRow, 0), index(lastRow, ColCount - 1), {Qt::DisplayRole, Qt::EditRole});
    emit headerDataChanged(Qt::Vertical, firstRow, lastRow);
}

int TStatGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount;
}

int TStatGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant TStatGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Cell(index.column(), index.row());
}

bool TStatGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() == 0)
        return false;
    SetCell(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags TStatGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TStatGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The fixed first column is drawn as the vertical header.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole && section >= 0 && section < RowCount)
        return Cell(0, section);
    return {};
}

QWidget* TStatGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setFrame(false);
    editor_ = editor;
    return editor;
}

void TStatGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (editor_ == editor)
        editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

TStatGrid::TStatGrid(QWidget* parent) : QTableView(parent)
{
    model_ = new TStatGridModel(this);
    delegate_ = new TStatGridDelegate(this);
    setModel(model_);
    setItemDelegate(delegate_);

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
    setCurrentIndex(model_->index(0, 1));
}

int TStatGrid::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : 0;
}

void TStatGrid::SetRow(int row)
{
    const QModelIndex i = currentIndex();
    setCurrentIndex(model_->index(row, i.isValid() ? i.column() : 1));
}

void TStatGrid::CommitEdit()
{
    if (QWidget* editor = delegate_->OpenEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

} // namespace druvik
