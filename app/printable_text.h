// SPDX-License-Identifier: MIT
// Text that came from outside (an argument, a file or folder name, a display name, an environment
// variable) made safe to print: on a terminal it can neither act (move the cursor, clear the
// screen, set the title) nor break the one-line rule of a message.
#pragma once

#include <string>

// `text` with every control character (C0, DEL and C1) and every byte that is not part of valid
// UTF-8 written as a backslash escape, as GNU tools print such names: \a \b \t \n \v \f \r \e,
// else \xHH. Everything else, letters beyond ASCII included, is kept as it is.
std::string printableText(const std::string& text);
