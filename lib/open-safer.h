// open that never yields descriptor 0, 1 or 2.
#pragma once

int open_safer (char const *file, int flags);
