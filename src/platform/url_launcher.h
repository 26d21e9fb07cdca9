#pragma once
// Opens an address outside the program: web pages in the browser, the system's settings pages.

#include <QStringList>
#include <QUrl>

#include <vector>

namespace zadi::platform {

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the system accepted the address.
    virtual bool open(const QUrl& url) = 0;
};

// Hands addresses to the desktop's handler. Only absolute addresses with an allowed scheme are
// passed on: a file or program address must never reach the system's "open" action.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    // http, https and mailto (and ms-settings on Windows).
    static QStringList defaultSchemes();

    explicit DesktopUrlLauncher(QStringList allowedSchemes = defaultSchemes());
    bool open(const QUrl& url) override;

private:
    QStringList allowedSchemes_;
};

// Records the addresses it is asked to open and answers `result`, for tests.
class RecordingUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return result;
    }

    std::vector<QUrl> opened;
    bool result = true;
};

} // namespace zadi::platform
