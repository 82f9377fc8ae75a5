// Pausing for a number of seconds.
#pragma once

// Sleep for SECONDS; an interruption by a signal starts the full pause
// again.  0 on success, -1 with errno set on failure.
int xnanosleep (double seconds);
