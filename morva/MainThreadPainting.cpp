// Qt's raster engine (6.4) cuts a blend of 96 lines or more, a smooth scale and an image conversion
// into pieces for its global thread pool and waits for every piece, unless the painting thread is
// one of that pool's own. On a busy machine each woken pool thread waits for a core, and the main
// thread for the last of them: with 24 busy loops on 8 cores a flipped 1200 x 300 image drawn that
// way took 57 ms at the 99th percentile and up to 264 ms, against 2.3 ms drawn on the calling
// thread. So Morva's main thread counts as the global pool's own and Qt paints there at once.
// Defined in the program itself, this answer is the one Qt's libraries find (the program's symbols
// come first); every other thread and pool gets Qt's own.
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>

bool QThreadPool::contains(const QThread* thread) const {
    const QCoreApplication* application = QCoreApplication::instance();
    if (thread && application && thread == application->thread() && this == QThreadPool::globalInstance())
        return true;
    using Contains = bool (*)(const QThreadPool*, const QThread*);
    static const auto qtContains =
        reinterpret_cast<Contains>(::dlsym(RTLD_NEXT, "_ZNK11QThreadPool8containsEPK7QThread"));
    return qtContains && qtContains(this, thread);
}
