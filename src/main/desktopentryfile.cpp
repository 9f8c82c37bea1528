// murnavel_desktopentry <program> <entry file>: writes the desktop entry that installs with the
// program, the same text a run from the build tree writes for itself.

#include "app/desktopentry.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: murnavel_desktopentry <program> <entry file>\n", stderr);
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    return DesktopEntry::writeIfChanged(QString::fromLocal8Bit(argv[2]), DesktopEntry::text(program)) ? 0 : 1;
}
