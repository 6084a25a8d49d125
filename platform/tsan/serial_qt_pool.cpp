// ThreadSanitizer build only. Qt's painter and image conversions split large
// pictures over Qt's global thread pool and wait on Qt's own semaphores.
// Qt is not instrumented, so TSan sees the workers' memory without the
// hand-off and reports every such paint as a race. Where there is no pool,
// Qt does the work on the calling thread: this definition takes the place of
// Qt's own for the libraries that ask for it (only Qt's GUI library does,
// and it checks for null at each use). Qt's core library keeps its own.
extern "C" void* velquin_serial_qt_pool() __asm__("_ZN11QThreadPool14globalInstanceEv");
extern "C" void* velquin_serial_qt_pool() { return nullptr; }
