// glibc's _dl_find_object for the unit tests of a static build for musl.
// Debian's unwinder (libgcc_eh), through which the C++ library that
// GoogleTest uses throws its exceptions, asks this function for the
// unwind tables of the code at an address, and musl has no such function.
// A static program is one object: it holds the address when one of its
// loaded segments does, and its tables are those of its PT_GNU_EH_FRAME
// segment.
#include <cstdint>
#include <link.h>

// The record as glibc declares it for x86-64: no data base, no count.
struct dl_find_object
{
  unsigned long long dlfo_flags;
  void *dlfo_map_start;
  void *dlfo_map_end;
  struct link_map *dlfo_link_map;
  void *dlfo_eh_frame;
  unsigned long long dlfo_reserved[7];
};

namespace {

struct lookup
{
  uintptr_t address;
  dl_find_object *result;
};

// The callback of dl_iterate_phdr: 1 when the object of INFO holds the
// address that DATA, a lookup, asks for, after filling in its result.
int
find_in_object (dl_phdr_info *info, size_t, void *data)
{
  auto *l = static_cast<lookup *> (data);
  uintptr_t start = UINTPTR_MAX, end = 0;
  void *tables = nullptr;
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum; i++)
    {
      ElfW (Phdr) const &segment = info->dlpi_phdr[i];
      uintptr_t const begin = info->dlpi_addr + segment.p_vaddr;
      if (segment.p_type == PT_LOAD)
        {
          start = begin < start ? begin : start;
          end = begin + segment.p_memsz > end ? begin + segment.p_memsz : end;
          holds |= begin <= l->address
                   && l->address - begin < segment.p_memsz;
        }
      else if (segment.p_type == PT_GNU_EH_FRAME)
        tables = reinterpret_cast<void *> (begin);
    }
  if (!holds)
    return 0;
  *l->result = {};
  l->result->dlfo_map_start = reinterpret_cast<void *> (start);
  l->result->dlfo_map_end = reinterpret_cast<void *> (end);
  l->result->dlfo_eh_frame = tables;
  return 1;
}

} // namespace

// 0 with *RESULT filled in when an object holds ADDRESS, else -1.
extern "C" int
_dl_find_object (void *address, dl_find_object *result)
{
  lookup l = { reinterpret_cast<uintptr_t> (address), result };
  return dl_iterate_phdr (find_in_object, &l) != 0 ? 0 : -1;
}
