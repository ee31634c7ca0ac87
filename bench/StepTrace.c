// Preloaded into a tarvex built with -finstrument-functions
// (bench/stepfiles.sh): records every entry into a function and every exit
// from one on the walk's thread, as the function's offset into the file it
// was loaded from, to the file that TVX_STEP_TRACE names: a line each,
// "> offset" or "< offset". The workers' threads are left out.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

static FILE* out;
static int inside;

__attribute__((no_instrument_function)) static void Note(char kind, void* fn) {
  if (inside || syscall(SYS_gettid) != getpid()) return;
  inside = 1;
  if (out == NULL) {
    const char* path = getenv("TVX_STEP_TRACE");
    out = fopen(path != NULL ? path : "/dev/null", "w");
  }
  Dl_info info;
  if (out != NULL && dladdr(fn, &info) != 0) {
    fprintf(out, "%c %lx\n", kind, (unsigned long)((char*)fn - (char*)info.dli_fbase));
  }
  inside = 0;
}

__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* fn, void* site) {
  (void)site;
  Note('>', fn);
}

__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void* fn, void* site) {
  (void)site;
  Note('<', fn);
}
