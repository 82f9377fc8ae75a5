/*
 * Checks the result, stored value and end pointer of xstrtod with c_strtod as its converter, then
 * both functions while LC_NUMERIC has a decimal comma. With a null end pointer the number must
 * reach the end of the text; otherwise a tail is accepted and the pointer receives where the
 * number stopped. The locale belongs to the whole process, so the fixture selects it in SetUp and
 * puts it back in TearDown.
 */
#include "lib/xstrtod.h"

#include "lib/c-strtod.h"
#include "skips.h"
#include "test-locale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

TEST (xstrtod, WholeTextMustBeANumberThatFits)
{
  struct
  {
    char const *text;
    bool ok;
    // Compared on failure too: "0.5 " is refused, yet 0.5 is stored.
    double value;
  } const cases[] = {
    { "0.5", true, 0.5 },
    { " 0.5", true, 0.5 },
    { "\t2", true, 2 },
    { "0.5 ", false, 0.5 },
    { "0,5", false, 0 },
    { "", false, 0 },
    { "abc", false, 0 },
    { "1e999", false, HUGE_VAL },
    { "-1e999", false, -HUGE_VAL },
    { "1e-999", true, 0 },
    // Underflow to a value that is not 0 is refused.
    { "1e-310", false, 1e-310 },
    { "inf", true, HUGE_VAL },
    { "Infinity", true, HUGE_VAL },
    { "-1", true, -1 },
    { "0x10", true, 16 },
  };
  for (auto const &c : cases)
    {
      SCOPED_TRACE (c.text);
      // No row expects 12345, so a call that stores nothing is noticed.
      double value = 12345;
      EXPECT_EQ (xstrtod (c.text, nullptr, &value, c_strtod), c.ok);
      EXPECT_EQ (value, c.value);
    }
}

TEST (xstrtod, NanAndMinusZeroConvert)
{
  double value = 0;
  EXPECT_TRUE (xstrtod ("nan", nullptr, &value, c_strtod));
  EXPECT_TRUE (std::isnan (value));

  value = 1;
  EXPECT_TRUE (xstrtod ("-0", nullptr, &value, c_strtod));
  EXPECT_EQ (value, 0);
  // -0.0 == 0 holds, so only the sign bit tells the two zeros apart.
  EXPECT_TRUE (std::signbit (value));
}

TEST (xstrtod, EndPointerAllowsTrailingText)
{
  char const *text = "1.5 s";
  char const *end = nullptr;
  double value = 0;
  EXPECT_TRUE (xstrtod (text, &end, &value, c_strtod));
  EXPECT_EQ (value, 1.5);
  // "1.5" takes three characters, which leaves the end at the space.
  EXPECT_EQ (end, text + 3);

  text = "s";
  EXPECT_FALSE (xstrtod (text, &end, &value, c_strtod));
  EXPECT_EQ (end, text);
}

TEST (xstrtod, StaleErrnoIsNotAnError)
{
  double value = 0;
  errno = ERANGE;
  EXPECT_TRUE (xstrtod ("2", nullptr, &value, c_strtod));
  EXPECT_EQ (value, 2);
}

namespace {

// A locale whose decimal separator is a comma, the test locale de_DE,
// selected for LC_NUMERIC; the test's locale and LOCPATH are put back
// afterwards.
class comma_locale : public testing::Test
{
protected:
  std::string saved_numeric;

  void
  SetUp () override
  {
    // Copied because a later setlocale may overwrite the returned string, and saved first because
    // TearDown runs even when SetUp stops early.
    saved_numeric = setlocale (LC_NUMERIC, nullptr);
    SKIP_WITHOUT_COMPILED_LOCALES ("de_DE.UTF-8, whose decimal point is a"
                                   " comma");
    // Must precede setlocale, which looks up LOCPATH when it loads the locale.
    ASSERT_EQ (setenv ("LOCPATH", test_locales, 1), 0);
    ASSERT_NE (setlocale (LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "the locale de_DE.UTF-8 in " << test_locales
        << " cannot be selected";
    ASSERT_STREQ (localeconv ()->decimal_point, ",")
        << "the de_DE locale does not use a decimal comma";
  }

  void
  TearDown () override
  {
    setlocale (LC_NUMERIC, saved_numeric.c_str ());
    unsetenv ("LOCPATH");
  }
};

} // namespace

TEST_F (comma_locale, PeriodIsTheDecimalPoint)
{
  char *end;
  EXPECT_EQ (c_strtod ("0.5", &end), 0.5);
  EXPECT_EQ (*end, '\0');

  char const *comma = "0,5";
  EXPECT_EQ (c_strtod (comma, &end), 0);
  // The 0 is converted and the comma ends the number, even in this locale.
  EXPECT_EQ (end, comma + 1);

  double value;
  EXPECT_TRUE (xstrtod ("0.5", nullptr, &value, c_strtod));
  EXPECT_EQ (value, 0.5);
  EXPECT_FALSE (xstrtod ("0,5", nullptr, &value, c_strtod));
}

TEST_F (comma_locale, LocaleAndErrnoAreRestored)
{
  errno = 0;
  EXPECT_EQ (c_strtod ("1e999", nullptr), HUGE_VAL);
  EXPECT_EQ (errno, ERANGE);

  char const *current = setlocale (LC_NUMERIC, nullptr);
  ASSERT_NE (current, nullptr);
  EXPECT_STREQ (current, "de_DE.UTF-8");
  // Plain strtod follows the locale, so 0.5 shows that the comma is still in effect after
  // c_strtod.
  EXPECT_EQ (strtod ("0,5", nullptr), 0.5);
}
