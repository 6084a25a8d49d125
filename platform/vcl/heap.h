// The process's heap, set up for what the programs of this layer do with it.
#pragma once

namespace vcl {

// Call first in main(), before the threads and the pictures it is for.
// Pictures are large blocks that come and go: glibc would raise its mmap
// threshold past their size at the first one freed and keep the later ones
// in the heap once freed, so the threshold is fixed and each picture goes
// back when it goes. Every picture worker and pipe reader thread would get a
// heap arena of its own, resident after the thread has gone, so arenas are
// few; but four, so that the threads beside the start (the device's start,
// the skin reader, the font thread) leave the window thread's arena to it
// while it makes the application object and the forms.
void TuneHeap();

}  // namespace vcl
