#include "Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <exception>

namespace druvik {

namespace {

class RealDialogs final : public Dialogs {
public:
    void ShowMessage(const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }

    void ShowError(const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }

    int MessageBox(const QString& text, const QString& caption, Icon icon, int buttons) override
    {
        QMessageBox::Icon qicon = QMessageBox::Information;
        switch (icon) {
        case Icon::Information: qicon = QMessageBox::Information; break;
        case Icon::Warning: qicon = QMessageBox::Warning; break;
        case Icon::Error: qicon = QMessageBox::Critical; break;
        case Icon::Question: qicon = QMessageBox::Question; break;
        }
        QMessageBox::StandardButtons qb;
        if (buttons & Ok) qb |= QMessageBox::Ok;
        if (buttons & Cancel) qb |= QMessageBox::Cancel;
        if (buttons & Yes) qb |= QMessageBox::Yes;
        if (buttons & No) qb |= QMessageBox::No;
        QMessageBox box(qicon, caption, text, qb, QApplication::activeWindow());
        switch (box.exec()) {
        case QMessageBox::Ok: return Ok;
        case QMessageBox::Yes: return Yes;
        case QMessageBox::No: return No;
        default: return Cancel;
        }
    }

    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        bool ok = false;
        QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                             QLineEdit::Normal, value, &ok);
        if (ok)
            value = text;
        return ok;
    }

    bool GetItem(const QString& caption, const QString& prompt, const QStringList& items, int& index) override
    {
        bool ok = false;
        const int current = index >= 0 && index < items.size() ? index : 0;
        const QString item = QInputDialog::getItem(QApplication::activeWindow(), caption, prompt, items, current,
                                                   false, &ok);
        const int chosen = int(items.indexOf(item));
        if (!ok || chosen < 0)
            return false;
        index = chosen;
        return true;
    }

    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter, QString* selectedFilter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter);
    }

    QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter, QString* selectedFilter) override
    {
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selectedFilter);
    }

    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter, QString* selectedFilter) override
    {
        // QFileDialog asks before overwriting by default.
        return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
    }

    int Exec(QDialog* dialog) override { return dialog->exec(); }
};

RealDialogs g_real;
Dialogs* g_current = nullptr;

} // namespace

Dialogs& AppDialogs()
{
    return g_current ? *g_current : g_real;
}

void SetAppDialogs(Dialogs* dialogs)
{
    g_current = dialogs;
}

void Guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        AppDialogs().ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        AppDialogs().ShowError(QStringLiteral("Unknown error"));
    }
}

} // namespace druvik
