#pragma once

#include <QUrl>

namespace hummingtide {

// Opens an address with the user's default handler (the web browser for https).
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    virtual void openUrl(const QUrl& url) = 0;
};

class DesktopUrlOpener final : public UrlOpener {
  public:
    void openUrl(const QUrl& url) override;
};

}  // namespace hummingtide
