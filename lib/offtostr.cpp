#include "lib/offtostr.h"

char *
offtostr (off_t i, char *buf)
{
  char *p = buf + OFFTOSTR_BUFSIZE - 1;
  *p = '\0';

  // Negative values are converted from the negative side, where the most
  // negative value still fits.
  if (i < 0)
    {
      do
        *--p = '0' - i % 10;
      while ((i /= 10) != 0);
      *--p = '-';
    }
  else
    {
      do
        *--p = '0' + i % 10;
      while ((i /= 10) != 0);
    }
  return p;
}
