/*
 * Builds the About window as a fixed-size window holding a picture canvas and five labels, and
 * keeps a single shared instance in a file-scope QPointer. showSingle creates and centres the
 * window only when none exists, then shows and raises it. On its first show, showEvent fills in
 * the version text and the picture. The picture's path and the loaded image are cached in
 * file-scope statics, so every instance draws the same image. A press followed by a release
 * anywhere closes the window, because the labels and the canvas let mouse events pass through to
 * it.
 */
#include "AboutWindow.h"

#include "LightPalette.h"
#include "PictureCanvas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QtMath>

namespace {

// QPointer clears itself when the WA_DeleteOnClose window is destroyed, so the next showSingle
// builds a fresh window instead of using a dangling one.
QPointer<AboutWindow> s_instance;
// Empty means resourcesFolder() computes the default from the executable's folder; only
// setResourcesFolder fills it.
QString s_resourcesFolder;
QImage s_picture;

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, QRect geometry, int pixelSize)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents); // clicks belong to the window
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    // A pixelSize of 0, as Label1 passes, keeps the label's default font size.
    if (pixelSize > 0) {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
    }
    return label;
}

} // namespace

AboutWindow::AboutWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Canvas1(new PictureCanvas(this)),
      Label1(makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Wendmoor Message Management Utility"),
                       {124, 14, 264, 18}, 0)),
      VersionLabel(makeLabel(this, QStringLiteral("VersionLabel"), {}, {124, 33, 264, 18}, 12)),
      Label2(makeLabel(this, QStringLiteral("Label2"), QStringLiteral("Made for Wendmoor message devices"),
                       {122, 62, 264, 24}, 12)),
      Label3(makeLabel(this, QStringLiteral("Label3"), QStringLiteral("R-Quill, Lumetta, QXL and QXL2"),
                       {122, 83, 264, 18}, 12)),
      Label4(makeLabel(this, QStringLiteral("Label4"), QStringLiteral("Written by the Wendmoor MMU developers"),
                       {122, 104, 264, 18}, 12))
{
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(QStringLiteral("About"));
    setPalette(lightPalette());
    setFixedSize(388, 150);
    setAttribute(Qt::WA_DeleteOnClose);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(20, 14, 100, 86);
}

AboutWindow *AboutWindow::showSingle(QWidget *parent)
{
    if (!s_instance) {
        // No parent: it must outlive the main window and count as an open window of its own.
        s_instance = new AboutWindow;
        // Centring happens only at creation, so a window that is brought to the front again stays
        // where it was. Without a parent, centreOn falls back to the primary screen.
        s_instance->centreOn(parent ? parent->window() : nullptr);
    }
    s_instance->show();
    s_instance->raise();
    s_instance->activateWindow();
    return s_instance;
}

AboutWindow *AboutWindow::instance()
{
    return s_instance;
}

QString AboutWindow::resourcesFolder()
{
    if (!s_resourcesFolder.isEmpty())
        return s_resourcesFolder;
    // For example, an executable in /app/bin gives /app/Resources once cleanPath folds away
    // "bin/..".
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"));
}

void AboutWindow::setResourcesFolder(const QString &folder)
{
    s_resourcesFolder = folder;
}

QString AboutWindow::pictureFile(const QString &programDir)
{
    const QString name = QStringLiteral("qxl.png");
    const QString beside = QDir(resourcesFolder()).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir::cleanPath(programDir + QStringLiteral("/../share/wendmoor-mmu/") + name);
    // When neither file exists the Resources path is still returned, so the reader in
    // devicePicture fails and the cached image stays null.
    return QFileInfo::exists(installed) ? installed : beside;
}

QImage AboutWindow::devicePicture()
{
    if (s_picture.isNull()) {
        // Uses pictureFile's default argument, the application's own folder.
        QImageReader reader(pictureFile());
        s_picture = reader.read(); // stays null for a missing or unreadable file
    }
    return s_picture;
}

void AboutWindow::centreOn(const QWidget *other)
{
    QRect area;
    if (other)
        area = other->geometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // With no screen and no other window the area is empty, and the window keeps its current
    // position.
    if (area.isEmpty())
        return;
    // Example: an area at 0,0 of 1000x700 and the 388x150 window give left floor(500-194)=306 and
    // top floor(350-75)=275.
    setGeometry(qFloor(area.x() + area.width() / 2.0 - width() / 2.0),
                qFloor(area.y() + area.height() / 2.0 - height() / 2.0), width(), height());
}

void AboutWindow::showEvent(QShowEvent *event)
{
    // Runs once per instance. Each new window sets the version text again, but devicePicture
    // returns the cached image rather than reading the file again.
    if (!m_opened) {
        m_opened = true;
        VersionLabel->setText(QStringLiteral("Version ") + QCoreApplication::applicationVersion());
        Canvas1->setPicture(devicePicture());
    }
    QWidget::showEvent(event);
}

void AboutWindow::mousePressEvent(QMouseEvent *event)
{
    // Taken, so that the matching release comes here and closes the window.
    m_pressed = true;
    event->accept();
}

void AboutWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Closes only when the press was also taken here, so a release without a matching press in
    // this window is ignored.
    if (m_pressed) {
        m_pressed = false;
        close();
    }
}
