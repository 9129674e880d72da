// Memory for the Python objects of a large read, faulted in ahead by a
// thread of its own. The objects of a whole table's rows or text columns
// (hundreds of MB) come from pymalloc's arenas, fresh pages each: faulting
// them in one at a time took most of the time the thread holding the GIL
// spent making them. While an ArenaReserve is alive, pymalloc's new arenas
// are cut from blocks that another thread has mapped and faulted in, at
// most 12 MiB ahead of their use; without one, arenas come from the
// allocator that was there before. Linux only (elsewhere it does nothing).
#pragma once

namespace pydbf {

// Puts the reserve's arena allocator in front of pymalloc's own; once, at
// import, with the GIL held. An arena is freed by whichever allocator gave
// it.
void InstallArenaSource();

class ArenaReserve {
public:
    // Made and destroyed with the GIL held. The first reserve alive starts
    // the faulting thread, the last one stops it and unmaps what it faulted
    // in and no arena took.
    ArenaReserve();
    ~ArenaReserve();
    ArenaReserve(const ArenaReserve &) = delete;
    ArenaReserve &operator=(const ArenaReserve &) = delete;
};

}  // namespace pydbf
