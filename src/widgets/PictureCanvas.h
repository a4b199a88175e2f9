#pragma once

#include <QImage>
#include <QWidget>

// An area with a picture as its background: drawn at the top-left corner at its own size
// and cut off at the edges. Empty while it has no picture. Takes no focus and leaves mouse
// clicks to the window it sits in.
class PictureCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget *parent = nullptr);

    QImage picture() const { return m_picture; }
    void setPicture(const QImage &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};
