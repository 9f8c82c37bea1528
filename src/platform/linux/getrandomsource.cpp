/*
 * Fills a buffer of the requested size from getrandom(2), all or nothing.
 */
#include "platform/linux/getrandomsource.h"

#include <sys/random.h>

#include <cerrno>

std::optional<QByteArray> GetrandomSource::bytes(int count)
{
    QByteArray out(count, '\0');
    qsizetype filled = 0;
    while (filled < out.size()) {
        // May deliver fewer bytes than asked, so each pass resumes at filled.
        const ssize_t got = getrandom(out.data() + filled, size_t(out.size() - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += got;
    }
    return out;
}
