#pragma once

#include <QTimer>
#include <QWidget>

// The small busy indicator: twelve spokes, one bright, the bright one going round.
// It only animates while it is visible, so a hidden wheel costs nothing.
class ProgressWheel : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget *parent = nullptr);

    bool isSpinning() const { return m_timer.isActive(); }
    // The spoke drawn brightest; moves on by one at every timer tick.
    int step() const { return m_step; }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static constexpr int Spokes = 12;
    QTimer m_timer;
    int m_step = 0;
};
