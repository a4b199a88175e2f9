#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// "Trace Output": the protocol trace, one entry per line. Read-only for the user; the
// transfers add to it. Discarded with its text when closed.
class TraceWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TraceWindow(QWidget *parent = nullptr);

    // Appends text and a line end at the end, leaving the view where it is.
    void addEntry(const QString &text);
    // Scrolls so that the last line is in view.
    void scrollToEnd();
    // Everything written so far.
    QString text() const;

    QPlainTextEdit *TextArea1;
    QPushButton *PushButton2;
};
