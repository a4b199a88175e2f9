#include "TraceWindow.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>

TraceWindow::TraceWindow(QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::WindowMinimizeButtonHint),
      TextArea1(new QPlainTextEdit(this)), PushButton2(new QPushButton(QStringLiteral("Close"), this))
{
    setObjectName(QStringLiteral("TraceWindow"));
    setWindowTitle(QStringLiteral("Trace Output"));
    setFixedSize(459, 257);
    setAttribute(Qt::WA_DeleteOnClose);

    TextArea1->setObjectName(QStringLiteral("TextArea1"));
    TextArea1->setGeometry(20, 14, 419, 201);
    TextArea1->setReadOnly(true);
    TextArea1->setFrameShape(QFrame::StyledPanel);
    TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextArea1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Wrapped where the line is full, as a terminal does: answers are long runs without
    // blanks, and would otherwise leave "RESPONSE: " alone on its line.
    TextArea1->setWordWrapMode(QTextOption::WrapAnywhere);
    TextArea1->setMaximumBlockCount(0);   // the trace is kept whole
    TextArea1->setUndoRedoEnabled(false); // nothing to undo, and no copy of a growing text

    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setGeometry(359, 226, 80, 20);
    connect(PushButton2, &QPushButton::clicked, this, &QWidget::close);
    // The Close button is the window's cancel button: Escape presses it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, PushButton2, &QPushButton::click);
}

void TraceWindow::addEntry(const QString &text)
{
    // A cursor of its own: the view's cursor, and so the view, stay where they are.
    QTextCursor end(TextArea1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text + QLatin1Char('\n'));
}

void TraceWindow::scrollToEnd()
{
    QScrollBar *bar = TextArea1->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QString TraceWindow::text() const
{
    return TextArea1->toPlainText();
}
