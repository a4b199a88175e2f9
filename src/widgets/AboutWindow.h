#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

class PictureCanvas;
class QLabel;

// The About window: the device picture, the title, the version and three credit lines.
// A click anywhere in it closes it; it is discarded when closed.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);

    // Shows the one About window, centred on parent (the frontmost window), creating it
    // when there is none and bringing it to the front otherwise.
    static AboutWindow *showSingle(QWidget *parent);
    // The open About window, or null.
    static AboutWindow *instance();

    // Where "qxl.png" is looked for first; by default the Resources folder beside the
    // executable's folder (the bundle layout, also in the build tree and a portable copy).
    static QString resourcesFolder();
    static void setResourcesFolder(const QString &folder);
    // The picture's file: "qxl.png" in resourcesFolder() when it is there, else in
    // <programDir>/../share/wendmoor-mmu, where an installed copy keeps its read-only files.
    static QString pictureFile(const QString &programDir = QCoreApplication::applicationDirPath());
    // The device picture: read the first time it is asked for and kept for the rest of the
    // run. Null while it could not be read; each call then tries again.
    static QImage devicePicture();

    // Places the window centred on other's content area.
    void centreOn(const QWidget *other);

    PictureCanvas *Canvas1;
    QLabel *Label1;
    QLabel *VersionLabel;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_opened = false;
    bool m_pressed = false;
};
