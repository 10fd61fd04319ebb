#pragma once

// "FrmAuditScriptInfo": the page an audit-step script filled with HTML, shown
// as the mobile device shows it, with the same web libraries (Bootstrap,
// jQuery, Popper, Bluebird, Chart.js, Signature Pad, html2pdf.js). The
// libraries are resources of the program; the page loads nothing else: no
// remote address and no local file. What the page saves (its PDF export) goes
// to the user's download folder.

#include <QWidget>

class QWebEngineView;
class QWebEnginePage;
class QWebEngineProfile;

namespace vorn::ide {

// The resource paths of the page's scripts, in the order the page loads
// them, and of its style sheet.
const QStringList& AuditInfoScriptResources();
QString AuditInfoStyleResource();

// The whole page for an HTML body: meta lines, the library scripts, the
// style, the title and the body unchanged.
QString AuditInfoPageHtml(const QString& body);

// Whether the page may load or navigate to `url`: only the program's own
// resources, the page itself and the in-page data and blob addresses the
// libraries make.
bool AuditInfoUrlAllowed(const QUrl& url);

// Chooses how the page is drawn; called before the application object
// exists. Without a graphics device (no GPU render node, or a display
// without one: offscreen, forced software GL) the browser engine and the
// scene the view composes its frames in both render in software: the GPU
// path of a software GL can leave the view blank white. Settings made in the
// environment (Chromium flags, the scene graph's backend) are kept.
void PrepareWebRendering();

class TFrmAuditScriptInfo : public QWidget {
    Q_OBJECT
public:
    explicit TFrmAuditScriptInfo(QWidget* parent = nullptr);
    ~TFrmAuditScriptInfo() override;

    // The body the page shows.
    QString HTML() const { return FHTML; }
    void SetHTML(const QString& text) { FHTML = text; }
    // Rebuilds the page from HTML and shows the window (not modal).
    void ShowPage();
    // The web view, created with the first page.
    QWebEngineView* htmlContainer() const { return m_view; }

signals:
    // The page has been built and loaded (ok: without error).
    void pageLoaded(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createView();

    QString FHTML;
    QWebEngineProfile* m_profile = nullptr;
    // The page as the view loads it, and the number of the last load.
    QByteArray m_pageText;
    int m_pageNumber = 0;
    QWebEnginePage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
};

} // namespace vorn::ide
