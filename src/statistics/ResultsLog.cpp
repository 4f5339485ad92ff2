/*
 * A rich-text log that wraps at the widget's width. AppendLine adds each line as its own block at
 * the end, Lines reads the blocks back, and pasted images become document resources shown at the
 * caret.
 */
#include "ResultsLog.h"

#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace druvik {

ResultsLog::ResultsLog(QWidget* parent) : QTextEdit(parent)
{
    setLineWrapMode(QTextEdit::WidgetWidth);
}

void ResultsLog::AppendLine(const QString& line)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // A new block is added only after existing text, so the first line fills the document's
    // initial empty block rather than leaving a blank line.
    if (!document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(line, QTextCharFormat());
    // Keep the newest line in view without moving the user's caret.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QStringList ResultsLog::Lines() const
{
    QStringList lines;
    // An empty document still has one block; without this check it would yield one empty line.
    if (document()->isEmpty())
        return lines;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

bool ResultsLog::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void ResultsLog::insertFromMimeData(const QMimeData* source)
{
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull()) {
            // The picture is kept in the document under a name of its own.
            const QUrl name(QStringLiteral("picture%1").arg(++FPictures));
            document()->addResource(QTextDocument::ImageResource, name, image);
            QTextImageFormat format;
            format.setName(name.toString());
            format.setWidth(image.width());
            format.setHeight(image.height());
            textCursor().insertImage(format);
            return;
        }
    }
    QTextEdit::insertFromMimeData(source);
}

} // namespace druvik
