// Keyboard input from a terminal, as both programs need it for one answer.
#ifndef PVX_COMMON_TERMINAL_H_
#define PVX_COMMON_TERMINAL_H_

namespace pvx {

bool IsTerminal(int fd);

// Throws away the keys already typed on the terminal `fd`, then waits for one
// key and returns its byte, read without echo and without waiting for Enter.
// The terminal's settings are restored afterwards, also when a stop signal
// (stop_handlers.h) ends the program while it waits; one that the program
// has ignored leaves the wait as it is. A program stopped while it waits
// (Ctrl-Z) leaves the terminal as it was until it goes on, and then sets it
// again. Returns -1 when no key can be read.
int ReadFreshKey(int fd);

}  // namespace pvx

#endif  // PVX_COMMON_TERMINAL_H_
