#pragma once
// The string grid of a statistics window: 10000 rows of three text cells, the
// first column (the row numbers) fixed, the other two editable in place.
#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

namespace druvik {

class StatGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int RowCount = 10000;
    static constexpr int ColCount = 3;

    explicit StatGridModel(QObject* parent = nullptr);

    const QString& Cell(int col, int row) const { return FCells[Index(col, row)]; }
    void SetCell(int col, int row, const QString& text);
    // Writes a cell without telling the views; follow with Changed().
    void SetCellQuiet(int col, int row, const QString& text) { FCells[Index(col, row)] = text; }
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
    std::vector<QString> FCells;
};

// Remembers the one open in-place editor, so that the grid can finish an edit
// before a command reads the cells.
class StatGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    QWidget* OpenEditor() const { return FEditor; }

private:
    mutable QPointer<QWidget> FEditor;
};

class StatGrid : public QTableView {
    Q_OBJECT
public:
    explicit StatGrid(QWidget* parent = nullptr);

    StatGridModel* Model() const { return FModel; }
    const QString& Cell(int col, int row) const { return FModel->Cell(col, row); }
    void SetCell(int col, int row, const QString& text) { FModel->SetCell(col, row, text); }

    // The current row (0 when no cell is current), as the commands use it.
    int Row() const;
    void SetRow(int row);

    // Puts the text of a cell still being edited into the cell and closes the editor.
    void CommitEdit();
    bool Editing() const { return FDelegate->OpenEditor() != nullptr; }
    QWidget* Editor() const { return FDelegate->OpenEditor(); }

private:
    StatGridModel* FModel;
    StatGridDelegate* FDelegate;
};

} // namespace druvik
