/*
 * Shows an error in a message box without waiting for it to be closed.
 */
#include "app/ErrorBox.h"

#include <QMessageBox>
#include <QString>

#include "base/PrintableText.h"

void TMessageErrorBox::ShowError(const std::string& message) {
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Veldtrunner"), QString::fromStdString(PrintableText(message)),
                                QMessageBox::Ok, parent_);
    // ShowError returns before the box closes, so the box must delete itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
