/* Counts the calls of malloc in a process, for bench/bench-simplicial.R:
 *   gcc -O2 -shared -fPIC -o /tmp/libmcount.so bench/micro/cpp/malloc_count.c
 *   LD_PRELOAD=/tmp/libmcount.so Rscript bench/bench-simplicial.R pieces
 * The benchmark reads the count through mcount_get() before and after a loop. */
#include <stdatomic.h>
#include <stddef.h>

extern void* __libc_malloc(size_t);

static atomic_long count;

void* malloc(size_t size) {
  atomic_fetch_add_explicit(&count, 1, memory_order_relaxed);
  return __libc_malloc(size);
}

long mcount_get(void) { return atomic_load(&count); }
