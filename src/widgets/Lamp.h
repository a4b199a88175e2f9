#pragma once

#include <QColor>
#include <QWidget>

// The link lamp: a small filled circle with a thin black border.
class Lamp : public QWidget
{
    Q_OBJECT
public:
    explicit Lamp(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QSize sizeHint() const override { return {15, 15}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color{0xB3, 0xB3, 0xB3};
};
