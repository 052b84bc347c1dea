// Font configuration keeps caches for the life of the process; its allocations are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
