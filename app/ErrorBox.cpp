#include "app/ErrorBox.h"

#include <QMessageBox>
#include <QString>

void TMessageErrorBox::ShowError(const std::string& message) {
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Veldtrunner"), QString::fromStdString(message),
                                QMessageBox::Ok, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
