// Names in messages, quoted.
#pragma once

// ARG between quotation marks, in slot N; valid until slot N is used again.
char const *quote_n (int n, char const *arg);

// quote_n in slot 0.
char const *quote (char const *arg);

// ARG for a "NAME: " prefix, in slot 0.
char const *quotearg_colon (char const *arg);
