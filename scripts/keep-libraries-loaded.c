/* Preloaded into the sanitizer test run: dlclose keeps every library loaded.
 * Mesa unloads its driver when a display or context goes away, and the
 * driver's leftover allocations would then reach LeakSanitizer at exit
 * without a library name that scripts/lsan-suppressions.txt could match. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
