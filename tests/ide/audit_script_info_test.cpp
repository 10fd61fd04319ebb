// The audit-script information window: the page it composes, the addresses
// it may load, and one page rendered with its embedded libraries (under Xvfb).

#include "ide/audit_script_info.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

TEST(AuditScriptInfo, PageLoadsTheLibrariesInOrderBeforeTheBody) {
    const QString page = AuditInfoPageHtml("<p>body</p>");
    qsizetype at = 0;
    for (const QString& script : AuditInfoScriptResources()) {
        const qsizetype next = page.indexOf("qrc:/vorn/web/" + script);
        ASSERT_GT(next, at) << script.toStdString();
        at = next;
    }
    EXPECT_GT(page.indexOf("bootstrap.min.css"), at);
    EXPECT_GT(page.indexOf("<p>body</p>"), page.indexOf("<body>"));
}

TEST(AuditScriptInfo, OnlyEmbeddedResourcesMayLoad) {
    const std::pair<const char*, bool> cases[] = {
        {"qrc:/vorn/web/jquery.min.js", true},
        {"data:image/png;base64,AA==", true},
        {"blob:qrc:/abc", true},
        {"about:blank", true},
        {"vorn-info:/page/1", true},
        {"qrc:/other/file.js", false},
        {"file:///etc/passwd", false},
        {"https://example.com/x.js", false},
        {"http://127.0.0.1/", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(AuditInfoUrlAllowed(QUrl(url)), allowed) << url;
}

// Runs `script` in the page and answers its result as text.
QString evaluate(QWebEnginePage* page, const QString& script) {
    QString result;
    QEventLoop loop;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value.toString();
        loop.quit();
    });
    loop.exec();
    return result;
}

// Builds and shows the window's page and waits for its load; true when it loaded without error.
bool showPage(TFrmAuditScriptInfo& window) {
    bool ok = false;
    QEventLoop loop;
    QObject::connect(&window, &TFrmAuditScriptInfo::pageLoaded, &loop, [&](bool loaded) {
        ok = loaded;
        loop.quit();
    });
    window.ShowPage();
    loop.exec();
    return ok;
}

TEST(AuditScriptInfo, RendersScriptHtmlWithTheEmbeddedLibraries) {
    TFrmAuditScriptInfo window;
    EXPECT_EQ(window.windowTitle(), "FrmAuditScriptInfo");
    window.SetHTML("<div class=\"container\"><p id=\"x\">It's here</p><canvas id=\"c\"></canvas></div>");
    ASSERT_TRUE(showPage(window));
    EXPECT_TRUE(window.isVisible());
    QWebEnginePage* page = window.htmlContainer()->page();
    EXPECT_EQ(evaluate(page, "document.getElementById('x').textContent"), "It's here");
    EXPECT_EQ(evaluate(page, "[typeof jQuery, typeof Popper, typeof bootstrap, typeof Promise.coroutine, "
                             "typeof Chart, typeof SignaturePad, typeof html2pdf].join(',')"),
              "function,object,object,function,function,function,function");
    // Bootstrap's style sheet applies to the body.
    EXPECT_EQ(evaluate(page, "getComputedStyle(document.querySelector('.container')).paddingLeft"), "12px");

    // The next page replaces the first completely.
    window.SetHTML("<p id=\"y\">second</p>");
    ASSERT_TRUE(showPage(window));
    EXPECT_EQ(evaluate(page, "String(document.getElementById('x'))"), "null");
    EXPECT_EQ(evaluate(page, "document.getElementById('y').textContent"), "second");

    // A page larger than a data address may carry replaces it as well.
    window.SetHTML("<p id=\"z\">" + QString(2500000, u'x') + "</p>");
    ASSERT_TRUE(showPage(window));
    EXPECT_EQ(evaluate(page, "String(document.getElementById('y'))"), "null");
    EXPECT_EQ(evaluate(page, "String(document.getElementById('z').textContent.length)"), "2500000");
    EXPECT_EQ(evaluate(page, "typeof Chart"), "function");
}

// What the window shows on screen: the screen's own pixels under a display
// server (what a person sees, whatever the window manager), the window's
// rendering offscreen.
QImage shownPixels(QWidget& view) {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return view.screen()->grabWindow(view.winId()).toImage();
    return view.grab().toImage();
}

bool hasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
}

// The page reaches the screen: its own document holds the body and
// Bootstrap's style, and the view's pixels are not one blank colour but show
// the button in Bootstrap's green.
TEST(AuditScriptInfo, ThePageIsRenderedOnScreen) {
    TFrmAuditScriptInfo window;
    window.SetHTML("<div class=\"container\"><h1 id=\"title\">Audit</h1>"
                   "<button id=\"ok\" class=\"btn btn-success btn-lg\">Done</button></div>");
    ASSERT_TRUE(showPage(window));
    QWebEnginePage* page = window.htmlContainer()->page();
    EXPECT_EQ(evaluate(page, "document.getElementById('title').textContent"), "Audit");
    const QRgb green = qRgb(25, 135, 84); // Bootstrap's "success"
    EXPECT_EQ(evaluate(page, "getComputedStyle(document.getElementById('ok')).backgroundColor"),
              "rgb(25, 135, 84)");

    // The frame arrives on screen some time after the load: wait for it, up to a limit.
    QImage shown;
    QEventLoop loop;
    QDeadlineTimer deadline(30000);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        shown = shownPixels(*window.htmlContainer());
        if (hasColour(shown, green) || deadline.hasExpired()) loop.quit();
    });
    poll.start();
    loop.exec();
    ASSERT_FALSE(shown.isNull());
    const QRgb corner = shown.pixel(0, 0);
    bool oneColour = true;
    for (int y = 0; y < shown.height() && oneColour; ++y)
        for (int x = 0; x < shown.width() && oneColour; ++x)
            oneColour = shown.pixel(x, y) == corner;
    EXPECT_FALSE(oneColour) << "the view shows nothing but one colour";
    EXPECT_TRUE(hasColour(shown, green)) << "the button is not on screen";
}

TEST(AuditScriptInfo, PdfExportIsSavedInTheDownloadFolder) {
    TFrmAuditScriptInfo window;
    // A failed export changes the address, so that the test ends either way.
    window.SetHTML("<div id=\"report\">Audit report</div><script>"
                   "html2pdf().from(document.getElementById('report')).save('audit.pdf')"
                   ".catch(function () { location.hash = 'failed'; });</script>");
    window.ShowPage();
    QWebEnginePage* page = window.htmlContainer()->page();
    QEventLoop loop;
    QString saved;
    QObject::connect(page, &QWebEnginePage::urlChanged, &loop, [&](const QUrl& url) {
        if (url.fragment() == "failed") loop.quit();
    });
    QObject::connect(
        page->profile(), &QWebEngineProfile::downloadRequested, &loop,
        [&](QWebEngineDownloadRequest* download) {
            if (download->state() != QWebEngineDownloadRequest::DownloadInProgress) {
                loop.quit(); // refused
                return;
            }
            QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, &loop, [&, download] {
                if (download->state() == QWebEngineDownloadRequest::DownloadCompleted)
                    saved = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
                loop.quit();
            });
        });
    loop.exec();
    ASSERT_FALSE(saved.isEmpty()) << "nothing saved";
    EXPECT_EQ(QFileInfo(saved).absolutePath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).absolutePath());
    EXPECT_EQ(QFileInfo(saved).fileName(), "audit.pdf");
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(5), "%PDF-");
}

} // namespace
} // namespace vorn::ide

int main(int argc, char** argv) {
    using vorn::ide::PrepareWebRendering;
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    // The download folder comes from the folder settings under the temporary
    // home, never from the real user's.
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toLocal8Bit());
    // As the program does: software rendering without a graphics device, no
    // browser sandbox for the superuser (which is how CI runs).
    PrepareWebRendering();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
