#include "ide/audit_script_info.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QQuickWindow>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <unistd.h>

namespace vorn::ide {

namespace {

const QString kBase = QStringLiteral("qrc:/vorn/web/");

// The page itself comes from the window through a scheme of its own: a page
// handed over as text travels as a data address, which the browser refuses
// beyond 2 MB, and the script's HTML may be larger (embedded pictures).
const QByteArray kPageScheme = QByteArrayLiteral("vorn-info");

// A scheme must be known before the application object exists.
[[maybe_unused]] const bool kPageSchemeRegistered = [] {
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

// Answers every request of the page scheme with the page last built.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    PageSchemeHandler(const QByteArray& page, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_page(page) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        auto* buffer = new QBuffer(job);
        buffer->setData(m_page);
        job->reply(QByteArrayLiteral("text/html"), buffer);
    }

private:
    const QByteArray& m_page;
};

// Refuses every request but the program's resources and in-page data.
class ResourceOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!AuditInfoUrlAllowed(info.requestUrl())) info.block(true);
    }
};

// Links in the script's HTML do not lead away from the page.
class ResourceOnlyPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return AuditInfoUrlAllowed(url);
    }
};

} // namespace

const QStringList& AuditInfoScriptResources() {
    static const QStringList names = {
        QStringLiteral("jquery.min.js"),          QStringLiteral("popper.min.js"),
        QStringLiteral("bootstrap.min.js"),       QStringLiteral("bluebird.min.js"),
        QStringLiteral("chart.umd.js"),           QStringLiteral("signature_pad.umd.min.js"),
        QStringLiteral("html2pdf.bundle.min.js"),
    };
    return names;
}

QString AuditInfoStyleResource() {
    return QStringLiteral("bootstrap.min.css");
}

QString AuditInfoPageHtml(const QString& body) {
    QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
        "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src qrc: data: blob: 'unsafe-inline' "
        "'unsafe-eval'\">\n");
    for (const QString& script : AuditInfoScriptResources())
        page += QStringLiteral("<script src=\"%1%2\"></script>\n").arg(kBase, script);
    page += QStringLiteral("<link rel=\"stylesheet\" href=\"%1%2\">\n").arg(kBase, AuditInfoStyleResource());
    page += QStringLiteral("<title>FrmAuditScriptInfo</title>\n</head>\n<body>\n");
    page += body;
    page += QStringLiteral("\n</body>\n</html>\n");
    return page;
}

bool AuditInfoUrlAllowed(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
        scheme == QLatin1String("about") || scheme == QLatin1String(kPageScheme))
        return true;
    return scheme == QLatin1String("qrc") && url.path().startsWith(QLatin1String("/vorn/web/"));
}

namespace {

bool hasGraphicsDevice() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal") || platform.startsWith("vnc"))
        return false;
    if (qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE") != 0) return false;
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}

} // namespace

void PrepareWebRendering() {
    // Shared contexts let the view take the browser's frames; the browser's
    // own sandbox cannot start for the superuser.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (hasGraphicsDevice()) return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.split(' ').contains("--disable-gpu")) {
        flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

TFrmAuditScriptInfo::TFrmAuditScriptInfo(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("FrmAuditScriptInfo"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    setFont(font);
    resize(729, 595);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TFrmAuditScriptInfo::~TFrmAuditScriptInfo() {
    // The profile must outlive the page that uses it.
    delete m_view;
    delete m_page;
    delete m_profile;
}

// The browser starts with the first page, not with the window: the window
// exists from program start, most sessions never show it.
void TFrmAuditScriptInfo::createView() {
    // A profile of its own, kept in memory only, that loads nothing but resources.
    m_profile = new QWebEngineProfile(this);
    m_profile->setUrlRequestInterceptor(new ResourceOnlyInterceptor(m_profile));
    m_profile->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(m_pageText, m_profile));
    // What the page saves (html2pdf.js's PDF export, a link with a download
    // attribute) goes to the user's download folder, as in a browser; left
    // unanswered, the browser would drop it while the page counts it saved.
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) { download->accept(); });
    m_page = new ResourceOnlyPage(m_profile, this);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("htmlContainer"));
    m_view->setPage(m_page);
    layout()->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadFinished, this, &TFrmAuditScriptInfo::pageLoaded);
}

void TFrmAuditScriptInfo::ShowPage() {
    if (!m_view) createView();
    m_pageText = AuditInfoPageHtml(FHTML).toUtf8();
    // A new address each time, so the view loads the page anew.
    m_view->setUrl(QUrl(QStringLiteral("%1:/page/%2").arg(QLatin1String(kPageScheme)).arg(++m_pageNumber)));
    show();
    raise();
}

void TFrmAuditScriptInfo::closeEvent(QCloseEvent* event) {
    // Closing only hides: the window and its last page stay for the next run.
    hide();
    event->ignore();
}

} // namespace vorn::ide
