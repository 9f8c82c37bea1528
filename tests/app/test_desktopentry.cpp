// The desktop entry as the desktop reads it (GLib's desktop-entry parser, which GNOME and Xfce
// use): the program starts, with its link or action, wherever it lies, whatever its path holds.

#include "app/desktopentry.h"
#include "support/processhelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(DesktopEntryTest, ItsLinksAndActionsStartTheProgramWhereverItLies)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // No percent sign: GLib looks for the program before it turns the entry's "%%" back into "%".
    for (const QString& folder : {u"My Files"_s, uR"(it's "odd" $HOME `x` \ (really); &)"_s}) {
        SCOPED_TRACE(folder.toStdString());
        const QString dir = root.filePath(folder);
        ASSERT_TRUE(QDir().mkpath(dir));
        // The program notes each start's arguments, one a line, in a file of its own.
        const QString program = dir + u"/murnavel"_s;
        QDir starts(root.filePath(u"starts"_s));
        starts.removeRecursively();
        ASSERT_TRUE(starts.mkpath(u"."_s));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nf=$(mktemp '" + starts.path().toUtf8() + "/start.XXXXXX')\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$f\" && mv \"$f\" \"$f.done\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        const QString entryPath = root.filePath(u"com.murnavel.app.desktop"_s);
        ASSERT_TRUE(DesktopEntry::writeIfChanged(entryPath, DesktopEntry::text(program)));
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(entryPath).constData());
        ASSERT_NE(info, nullptr) << "the desktop refuses the entry:\n" << DesktopEntry::text(program).toStdString();

        GList* uris = g_list_append(nullptr, const_cast<char*>("murnavel://auth?oobCode=c-1&mode=signIn"));
        GError* error = nullptr;
        EXPECT_TRUE(g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &error)) << (error ? error->message : "");
        g_clear_error(&error);
        g_list_free(uris);
        for (const char* action : {"toggle-panel", "settings", "quit"})
            g_desktop_app_info_launch_action(info, action, nullptr);
        g_object_unref(info);

        QStringList got;
        testprocess::waitUntil([&] {
            got.clear();
            for (const QString& name : starts.entryList({u"*.done"_s}, QDir::Files)) {
                QFile file(starts.filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    got << QString::fromUtf8(file.readAll());
            }
            return got.size() >= 4;
        }, std::chrono::seconds(10));
        // The starts run side by side: their order is not the launches'.
        QStringList want{u"murnavel://auth?oobCode=c-1&mode=signIn\n"_s, u"--action\ntoggle-panel\n"_s,
                         u"--action\nsettings\n"_s, u"--action\nquit\n"_s};
        got.sort();
        want.sort();
        EXPECT_EQ(got, want);
    }
}

} // namespace
