// open that never yields descriptor 0, 1 or 2 (see fd-safer.h).
#pragma once

// open (FILE, FLAGS) moved above the standard descriptors by fd_safer;
// the descriptor, or -1 with errno set.
int open_safer (char const *file, int flags);
