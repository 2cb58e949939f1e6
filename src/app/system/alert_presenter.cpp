#include "app/system/alert_presenter.h"

#include <QMessageBox>

namespace hummingtide {

void MessageBoxAlertPresenter::runAlert(const QString& messageText,
                                        const QString& informativeText) {
    QMessageBox alert;
    alert.setWindowTitle(messageText);
    alert.setText(messageText);
    alert.setInformativeText(informativeText);
    alert.exec();
}

}  // namespace hummingtide
