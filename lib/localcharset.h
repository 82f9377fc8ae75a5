// The character set of the current locale, under the name the program
// compares against: the system's own names, mended by charset.alias.
#pragma once

// The locale's code-set name after the aliases of the file charset.alias
// (in $CHARSETALIASDIR, else the installation's library directory);
// "ASCII" when the locale names none.  Never null.
char const *locale_charset ();
