#pragma once
// The results log of a statistics window: an editable rich-text field to which
// the commands append lines of plain text and into which pictures (the chart)
// can be pasted.
#include <QTextEdit>

namespace druvik {

class ResultsLog : public QTextEdit {
    Q_OBJECT
public:
    explicit ResultsLog(QWidget* parent = nullptr);

    // Adds the text as the new last line of the log, as plain text in the
    // default format (never read as HTML).
    void AppendLine(const QString& line);
    // The log's lines as plain text.
    QStringList Lines() const;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int FPictures = 0;
};

} // namespace druvik
