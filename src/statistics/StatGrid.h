#pragma once
// The string grid of a statistics window: 10000 rows of three text cells, the
// first column (the row numbers) fixed, the other two editable in place.
#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

namespace druvik {

class TStatGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int RowCount = 10000;
    static constexpr int ColCount = 3;

    explicit TStatGridModel(QObject* parent = nullptr);

    const QString& Cell(int col, int row) const { return cells_[Index(col, row)]; }
    void SetCell(int col, int row, const QString& text);
    // Writes a cell without telling the views; follow with Changed().
    void SetCellQuiet(int col, int row, const QString& text) { cells_[Index(col, row)] = text; }
    // Tells the views that the cells of the given rows changed.
    void Changed(int firstRow, int lastRow);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static size_t Index(int col, int row) { return static_cast<size_t>(row) * ColCount + col; }
    std::vector<QString> cells_;
};

// Remembers the one open in-place editor, so that the grid can finish an edit
// before a command reads the cells.
class TStatGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    QWidget* OpenEditor() const { return editor_; }

private:
    mutable QPointer<QWidget> editor_;
};

class TStatGrid : public QTableView {
    Q_OBJECT
public:
    explicit TStatGrid(QWidget* parent = nullptr);

    TStatGridModel* Model() const { return model_; }
    const QString& Cell(int col, int row) const { return model_->Cell(col, row); }
    void SetCell(int col, int row, const QString& text) { model_->SetCell(col, row, text); }

    // The current row (0 when no cell is current), as the commands use it.
    int Row() const;
    void SetRow(int row);

    // Puts the text of a cell still being edited into the cell and closes the editor.
    void CommitEdit();
    bool Editing() const { return delegate_->OpenEditor() != nullptr; }
    QWidget* Editor() const { return delegate_->OpenEditor(); }

private:
    TStatGridModel* model_;
    TStatGridDelegate* delegate_;
};

} // namespace druvik
