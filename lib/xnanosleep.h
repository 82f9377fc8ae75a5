// Pausing for a number of seconds given as a double, such as the user's
// interval between polls.
#pragma once

// Sleep for SECONDS; an interruption by a signal starts the full pause
// again.  0 on success, -1 with errno set on failure.
int xnanosleep (double seconds);
