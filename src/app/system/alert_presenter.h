#pragma once

#include <QString>

namespace hummingtide {

// Shows a modal alert and returns once the user has dismissed it.
class AlertPresenter {
  public:
    virtual ~AlertPresenter() = default;
    virtual void runAlert(const QString& messageText, const QString& informativeText) = 0;
};

class MessageBoxAlertPresenter final : public AlertPresenter {
  public:
    void runAlert(const QString& messageText, const QString& informativeText) override;
};

}  // namespace hummingtide
