// Keeping descriptors 0, 1 and 2 for the standard streams: a file opened
// while one of them is closed would take its number, and what is meant for
// that stream would go into the file.
#pragma once

// When FD is 0, 1 or 2, move it to the lowest free descriptor from 3 up
// and close the low one; errno is kept across the close.  Returns the
// descriptor to use, or -1 with errno set.
int fd_safer (int fd);
