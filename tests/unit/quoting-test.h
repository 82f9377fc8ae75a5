// Helpers shared by the quoting tests.
#pragma once

#include "lib/quotearg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace std::literals;

// One row of a quoting table.  EXTRA lists the bytes put in the
// quote_these_too set; the custom quotes are always "<<" and ">>", which
// the other styles ignore.
struct quoting_case
{
  quoting_style style;
  int flags;
  char const *extra;
  std::string_view arg;
  std::string_view want;
};

inline std::vector<uint32_t>
byte_set (char const *bytes)
{
  std::vector<uint32_t> set (256 / 32);
  for (char const *p = bytes; *p != '\0'; p++)
    set[static_cast<unsigned char> (*p) / 32]
        |= uint32_t (1) << static_cast<unsigned char> (*p) % 32;
  return set;
}

inline size_t
run_case (quoting_case const &c, char *buffer, size_t size, size_t argsize)
{
  std::vector<uint32_t> set = byte_set (c.extra);
  return quotearg_buffer_restyled (buffer, size, c.arg.data (), argsize,
                                   c.style, c.flags,
                                   *c.extra != '\0' ? set.data () : nullptr,
                                   "<<", ">>");
}

// The quoted form of C's argument, given with its length.
inline std::string
quote_case (quoting_case const &c)
{
  size_t len = run_case (c, nullptr, 0, c.arg.size ());
  std::string out (len + 1, '\0');
  run_case (c, out.data (), out.size (), c.arg.size ());
  out.resize (len);
  return out;
}

// S with every byte outside printable ASCII as \xHH, for messages.
inline std::string
visible (std::string_view s)
{
  std::string v;
  for (unsigned char c : s)
    {
      char hex[5];
      snprintf (hex, sizeof hex, "\\x%02x", c);
      v += ' ' <= c && c < 0x7f ? std::string (1, c) : std::string (hex);
    }
  return v;
}

constexpr char GUARD = '\xa5';
constexpr size_t GUARD_SIZE = 8;

// Checks C's result, and the buffer contract on the way: every buffer
// size from 0 to one past the result reports the full length, holds the
// result's prefix and has nothing written past its end; an argument
// without null bytes quotes the same when it ends at its null byte.
inline void
expect_quoting (quoting_case const &c)
{
  SCOPED_TRACE ("argument \"" + visible (c.arg) + "\"");
  std::string got = quote_case (c);
  EXPECT_EQ (visible (got), visible (c.want));
  if (c.arg.find ('\0') == std::string_view::npos)
    {
      // Exactly as long as the string, so that reading past its null
      // byte is a heap overflow for the sanitizer.
      std::vector<char> arg (c.arg.size () + 1);
      std::copy (c.arg.begin (), c.arg.end (), arg.begin ());
      quoting_case terminated = c;
      terminated.arg = std::string_view (arg.data (), c.arg.size ());
      std::vector<char> buf (got.size () + 1);
      EXPECT_EQ (run_case (terminated, buf.data (), buf.size (), SIZE_MAX),
                 got.size ());
      EXPECT_EQ (visible (buf.data ()), visible (got));
    }
  for (size_t size = 0; size <= got.size () + 1; size++)
    {
      std::vector<char> buf (size + GUARD_SIZE, GUARD);
      ASSERT_EQ (run_case (c, buf.data (), size, c.arg.size ()), got.size ())
          << "buffer size " << size;
      size_t stored = std::min (size, got.size ());
      EXPECT_EQ (std::string_view (buf.data (), stored),
                 std::string_view (got).substr (0, stored))
          << "buffer size " << size;
      if (got.size () < size)
        {
          EXPECT_EQ (buf[got.size ()], '\0');
        }
      for (size_t i = size; i < buf.size (); i++)
        ASSERT_EQ (buf[i], GUARD) << "written past a buffer of " << size;
    }
}

inline void
expect_quoting_table (std::vector<quoting_case> const &cases)
{
  for (size_t i = 0; i < cases.size (); i++)
    {
      SCOPED_TRACE ("row " + std::to_string (i));
      expect_quoting (cases[i]);
    }
}
