// Runs a built program on a pseudo-terminal, as a person runs it in a
// terminal window: standard input, output and error are the terminal, which
// echoes what is typed, and the program's line ends reach it as "\r\n".
#pragma once

#include "console.hpp"

#include <string>
#include <string_view>

namespace terminal {

// Starts the program on a new terminal and holds the session that `screen`
// shows: each time the program has written what the screen shows so far and
// waits for input, the rest of the screen's current line is typed, then
// Enter. Returns the whole screen as the terminal showed it, with its "\r\n"
// read as "\n", and how the program ended.
console::Result replay(const std::string& path, std::string_view screen);

}  // namespace terminal
