#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Wendmoor Message Management Utility"));
    window.setFixedSize(615, 614);
    window.show();
    return app.exec();
}
