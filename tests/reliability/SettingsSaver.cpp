// Saves the settings over and over, as the Save command does, until it is killed.
//   wmmu_settings_saver <Resources folder>
// Each round stores a message book whose records all carry one round number, one more
// than the file held when the program started, and prints "saved <round>" once the
// write is done. The reliability test kills it at random moments and checks the file.
#include "BookForRound.h"
#include "book/GroupRecord.h"
#include "platform/Dialogs.h"
#include "plist/PlistFile.h"
#include "settings/Preferences.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#endif

namespace {

// Nobody is there to click: messages go to stderr.
class PrintingDialogs : public Dialogs
{
public:
    SaveAnswer askSave(const QString &) override { return SaveAnswer::Cancel; }
    void message(const QString &text, const QString &detail) override
    {
        std::fprintf(stderr, "message: %s %s\n", qUtf8Printable(text), qUtf8Printable(detail));
    }
    void beep() override {}
};

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_LINUX
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the test
#endif
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: wmmu_settings_saver <Resources folder>\n");
        return 2;
    }
    PrintingDialogs dialogs;
    Preferences prefs(dialogs, args.at(1));
    prefs.LoadPreferences();
    Preferences::WindowState state;
    prefs.readWindowState(state);
    const qint64 start = decodeGroupRecord(state.groupMessages.value(0)).groupName.mid(1).toLongLong() + 1;
    prefs.storeWindowState(state);
    for (qint64 round = start;; ++round) {
        prefs.storeGroupMessages(bookForRound(round));
        if (prefs.lastSaveFailed())
            return 1;
        std::printf("saved %lld\n", round);
        std::fflush(stdout);
    }
}
